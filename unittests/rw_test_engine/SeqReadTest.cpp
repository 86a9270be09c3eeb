// The sequential read test end to end on a simulated drive: the range walk (what the drive is
// asked to read, 28- and 48-bit commands, the last partial transfer, passes and limits), its
// failures and checks, the replay of recorded write extents with its recovery, and the closing
// stages (pass check, summary, hand-over).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "rw_test_engine/SectorStamp.h"

namespace engine_test {
namespace {

// A read command the drive saw: its first LBA and its sector count.
struct DriveRead {
    // The first LBA, assembled from the task-file registers in DriveReads.
    uint64_t lba;
    uint32_t sectors;
    uint8_t opcode;
    // Equality over all three fields lets the tests compare whole vectors of reads.
    bool operator==(const DriveRead& o) const { return lba == o.lba && sectors == o.sectors && opcode == o.opcode; }
};

// Only the two read opcodes are kept. A 28-bit command takes LBA bits 24 to 27 from the low nibble
// of the device register and treats count 0 as 256. A 48-bit command takes the upper three LBA
// bytes and the high count byte from the previous register values and treats count 0 as 65536.
std::vector<DriveRead> DriveReads(int disk = 0) {
    std::vector<DriveRead> reads;
    for (const sim::CommandLogEntry& e : sim::TheMachine().FindDisk(disk)->Drive().CommandLog()) {
        const uint8_t op = e.current.command;
        if (op != 0xC8 && op != 0x25) continue;
        uint64_t lba = e.current.lbaLow | (uint64_t{e.current.lbaMid} << 8) | (uint64_t{e.current.lbaHigh} << 16);
        uint32_t count = e.current.count;
        if (e.is48) {
            lba |= (uint64_t{e.previous.lbaLow} << 24) | (uint64_t{e.previous.lbaMid} << 32) |
                   (uint64_t{e.previous.lbaHigh} << 40);
            count |= uint32_t{e.previous.count} << 8;
            if (count == 0) count = 65536;
        } else {
            lba |= uint64_t{e.current.device & 0x0Fu} << 24;
            if (count == 0) count = 256;
        }
        reads.push_back({lba, count, op});
    }
    return reads;
}

// The LBAs the reads cover, as merged [first, last] runs.
std::vector<std::pair<uint64_t, uint64_t>> Covered(const std::vector<DriveRead>& reads) {
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (const DriveRead& r : reads) {
        const uint64_t last = r.lba + r.sectors - 1;
        if (!runs.empty() && runs.back().second + 1 == r.lba) runs.back().second = last;
        else runs.push_back({r.lba, last});
    }
    return runs;
}

// The summary block from its first line on.
std::vector<std::string> SummaryOf(const MessageList& messages) {
    const std::vector<std::string> all = Texts(messages);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].rfind("Total Read Commands : ", 0) == 0) return {all.begin() + i, all.end()};
    return {};
}

std::string SummaryLine(const MessageList& messages, const std::string& head) {
    for (const std::string& line : SummaryOf(messages))
        if (line.find(head) != std::string::npos) return line;
    return "<none>";
}

// The test's own red lines: after the entry point's blank line, before the summary.
std::vector<std::string> RedLines(const MessageList& messages) {
    std::vector<std::string> red;
    for (const _MESSAGE_REPLY& m : messages) {
        const std::string text = m.Text.c_str();
        if (text.rfind("Total Read Commands : ", 0) == 0) break;
        if (text == "  ") red.clear();
        else if (m.Colour == ReplyRed) red.push_back(text);
    }
    return red;
}

class SeqReadTest : public EngineTest {
protected:
    // One pass of 64 KiB transfers, unless a test overrides it.
    SeqReadTest() {
        params_.testKind = TestKind::SeqRead;
        params_.passCount = 1;
        params_.transferKiB = 64;
    }
    // The command log, messages and percents are cleared first, so every check sees only this run.
    // The sync hook runs the published method and then records PercentText, giving one entry per
    // publication.
    uint8_t RunTest() {
        sim::TheMachine().FindDisk(0)->Drive().ClearCommandLog();
        reply_.messages.clear();
        percents_.clear();
        device_->SyncHook = [this](TThreadMethod method) {
            method();
            percents_.push_back(device_->PercentText.c_str());
        };
        return CommandRunner::SeqRead(*device_, drive_, params_, reply_);
    }
    sim::AtaDrive& Drive() { return sim::TheMachine().FindDisk(0)->Drive(); }
    // Stamps sectors [first, first + count) of the drive directly, as a write test leaves them.
    void StampDrive(uint64_t first, uint32_t count, const char* time = "1212163000123") {
        const uint32_t s = Drive().SectorSize();
        std::vector<uint8_t> data(size_t{count} * s, 0x3C);
        StampSectors(data.data(), static_cast<uint32_t>(data.size()), s, first, StampLayout::FromSwitches(1, 0, 1, 1, 0),
                     time);
        Drive().WriteSectors(first, count, data.data());
    }

    PARAM_LIST params_;
    std::vector<std::string> percents_;   // PercentText at each publication (LBA and pass ones too)
};

// ---- the range walk ----

struct RangeCase {
    const char* name;
    int32_t start, end;
    int32_t transferSectors, transferKiB;
    uint8_t passThrough;
    std::vector<std::pair<uint64_t, uint64_t>> covered;
    uint64_t commands;
};

// First case: 0x100 to 0x1FF + 50 = 0x231 is 306 sectors; 32 KiB is 64 sectors, so 4 whole
// transfers plus 50 gives 5 commands. The cut case reads last - 10 to last, 11 sectors, as 8 + 3 =
// 2 commands.
TEST_F(SeqReadTest, TheRangeWalkReadsExactlyTheLbasOfItsRange) {
    const uint64_t last = kDriveSectors - 1;
    const RangeCase cases[] = {
        {"whole transfers and a remainder", 0x100, 0x1FF + 50, 0, 32, 0, {{0x100, 0x1FF + 50}}, 5},
        {"start above end is swapped", 0x2FF, 0x200, 64, 0, 0, {{0x200, 0x2FF}}, 4},
        {"a range smaller than one transfer", 0x10, 0x14, 0, 64, 0, {{0x10, 0x14}}, 1},
        {"start 100 with end 0 is swapped first", 100, 0, 64, 0, 0, {{0, 100}}, 2},
        {"end beyond the target is cut", static_cast<int32_t>(last - 10), static_cast<int32_t>(last + 99), 8, 0, 0,
         {{last - 10, last}}, 2},
        {"pass-through", 0x100, 0x1FF + 50, 0, 32, 1, {{0x100, 0x1FF + 50}}, 5},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        params_.startLba = c.start;
        params_.endLba = c.end;
        params_.transferSectors = c.transferSectors;
        params_.transferKiB = c.transferKiB;
        params_.usePassThrough = c.passThrough;
        EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
        // Covered merges the reads, so a single run proves no gap, no overlap and nothing outside
        // the range.
        EXPECT_EQ(Covered(DriveReads()), c.covered);
        EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : " + std::to_string(c.commands));
        EXPECT_EQ(SummaryLine(reply_.messages, "Total Failed"), "       Total Failed : 0");
        EXPECT_EQ(reply_.progressPercent, 100.0);
        ASSERT_FALSE(percents_.empty());
        EXPECT_EQ(percents_.back(), "100.0");
        EXPECT_TRUE(RedLines(reply_.messages).empty());
    }
}

// The drive has 4096-byte logical sectors, so LBAs and transfer counts are in 4096-byte units.
TEST_F(SeqReadTest, FourKiBSectorsCountLbasInThemAndTheLastPartialTransferIsShort) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 17;
    drive.logicalSectorSize = 4096;
    UseMachine(EngineMachine(drive));
    params_.startLba = 8;
    params_.endLba = 8 + 20;      // 21 sectors of 4096: two transfers of 8 and one of 5
    params_.transferSectors = 8;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    EXPECT_EQ(Covered(DriveReads()), (std::vector<std::pair<uint64_t, uint64_t>>{{8, 28}}));
    // 8 + 8 = 16 sectors after the start of 8, the last partial transfer of 5 starts at LBA 24,
    // which is what currentLba holds at the end.
    EXPECT_EQ(reply_.currentLba, 24u);
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 3");
}

// 250,000,000 sectors of 512 bytes are 128,000,000,000 bytes and get opcode 0xC8. One sector more
// switches every read to 0x25.
TEST_F(SeqReadTest, PassThroughUsesReadDmaUpTo128GBAndReadDmaExtAbove) {
    for (const auto& [sectors, opcode] : {std::pair<uint64_t, uint8_t>{250'000'000, 0xC8}, {250'000'001, 0x25}}) {
        SCOPED_TRACE(sectors);
        sim::DriveConfig drive;
        drive.sectors = sectors;
        UseMachine(EngineMachine(drive));
        params_.usePassThrough = 1;
        params_.startLba = 0x1000;
        params_.endLba = 0x101F;
        params_.transferSectors = 16;
        EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
        const std::vector<DriveRead> reads = DriveReads();
        ASSERT_FALSE(reads.empty());
        for (const DriveRead& r : reads) EXPECT_EQ(r.opcode, opcode);
        EXPECT_EQ(Covered(reads), (std::vector<std::pair<uint64_t, uint64_t>>{{0x1000, 0x101F}}));
    }
}

TEST_F(SeqReadTest, ATestFileIsReadWithinTheFileOnly) {
    params_.testFileName = "Test.tmp";
    params_.testFileKiB = 64;
    params_.transferKiB = 24;      // 64 KiB: two of 24 KiB and one of 16 KiB
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    // The reads go through the volume's file, so the drive's command log holds no read opcode.
    EXPECT_TRUE(DriveReads().empty()) << "the drive's own sectors are not read";
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 3");
    // 48 KiB / 512 = 96, the file-relative LBA of the last partial transfer.
    EXPECT_EQ(reply_.currentLba, 96u) << "the last partial transfer starts at 48 KiB of the file";
}

// ---- the closing stages ----

TEST_F(SeqReadTest, AReadLimitReachedByEarlierTestsIssuesNoCommandAndSummarisesStartValues) {
    // The random-read totals already hold 1 MiB (1 << 20 bytes), so the 1 MiB read limit is
    // reached before the first command.
    params_.readLimitMiB = 1;
    reply_.totals.randomRead.bytes = 1 << 20;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    EXPECT_TRUE(DriveReads().empty());
    const std::vector<std::string> summary = SummaryOf(reply_.messages);
    const std::vector<std::string> expected = {
        "Total Read Commands : 0",
        "       Total Failed : 0",
        "      Error Message : ",
        "       Failure Rate : 0.00%",
        "     Checksum Error : 0",
        "    Check Lba Error : 0",
        "   Check Time Error : 0",
        "        Retry Count : 0",
        "     SenseKey Retry : 0",
        "           SenseKey : 0xFFFF",
        "      Valid Command :",
        "              Count = 0",
        "                Max = 0.00 ms",
        "                Min = 0.00 ms",
        "            Average = 0.00 ms",
        "    Total Read Data :                 0.00 MB",
        "      Transfer Rate :                 0.00 KB/s",
        " Max. Tx. Read Data :                 0.00 MB",
        " Max. Transfer Rate :                 0.00 KB/s",
        " Min. Tx. Read Data :                 0.00 MB",
        " Min. Transfer Rate :          99999999.00 KB/s",
    };
    // The expected lines are followed by exactly two more: the start and end date lines, checked
    // by prefix only.
    ASSERT_EQ(summary.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(summary.begin(), summary.begin() + expected.size()), expected);
    EXPECT_EQ(summary[expected.size()].rfind("         Start Date : ", 0), 0u);
    EXPECT_EQ(summary[expected.size() + 1].rfind("           End Date : ", 0), 0u);
    EXPECT_NE(reply_.progressPercent, 100.0) << "no normal completion: the progress keeps its value";

    // The slowest rate keeps its start value of 99999999.00 KB/s, so an upper limit of 1000 on it
    // fails even though no command ran.
    params_.minRateUpperKBps = 1000;
    EXPECT_EQ(RunTest(), ResultRow::OutOfTransferRateUpperLimit) << "the slowest rate at its start value";
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- the fault matrix ----

const std::string kIoError = "Error Code : <1117> -- The request could not be performed because of an I/O device error.";
// Error 25's text; the seek-failure cases set this code in their fault.
const std::string kSeekError = "Error Code : <25> -- The drive cannot locate a specific area or track on the disk.";
const std::string kTimeoutError = "Error Code : <121> -- The semaphore timeout period has expired.";

// Replaces "{lba}" and "{len}" in `lines`.
std::vector<std::string> Fill(std::vector<std::string> lines, const std::string& lba, const std::string& len) {
    // Every occurrence of each key is replaced, so a template may use {lba} more than once.
    for (std::string& line : lines) {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{lba}", lba}, {"{len}", len}}) {
            for (size_t at = line.find(key); at != std::string::npos; at = line.find(key)) line.replace(at, key.size(), value);
        }
    }
    return lines;
}

// One fault class and the red lines it must leave, for a test that ends at the failure and for one
// that reads on.
struct SeqFaultCase {
    const char* name;
    const char* kind;
    bool onVolume;              // a fault of volume C: (the test file), else of disk 0
    uint8_t passThrough;
    uint8_t result;             // the test ends at the failed command
    uint8_t goOnResult;         // with continueOnError: the test reads on
    std::vector<std::string> red;
};

// Two whole transfers of 16 sectors at 0x100 and 0x110 and the last partial one of 4 at 0x120, on
// the raw drive, through pass-through, and in a test file; the fault hits the second whole or the
// partial transfer.
TEST_F(SeqReadTest, EveryFailedCommandGivesItsRowAndItsLines) {
    const std::string dataLength0 = "ReadFile Data Length Error - Lba : 0x{lba} (Len : 0x{len} Actual : 0x000000)";
    const SeqFaultCase cases[] = {
        {"read error", "ata-error", false, 0, 12, 1, {"ReadFile Error - Lba : 0x{lba} , " + kIoError, dataLength0}},
        {"timeout", "timeout", false, 0, 12, 1, {"ReadFile Error - Lba : 0x{lba} , " + kTimeoutError, dataLength0}},
        {"no data", "no-data", false, 0, 12, 1, {dataLength0}},
        {"short read", "short-read", false, 0, 12, 1,
         {"ReadFile Data Length Error - Lba : 0x{lba} (Len : 0x{len} Actual : 0x000400)"}},
        {"seek failure", "seek-error", false, 0, 12, 17, {"Seek Error - Lba : 0x{lba} , " + kSeekError}},
        {"seek elsewhere", "seek-shift", false, 0, 12, 17, {"Seek Error - Lba : 0x{lba} , " + kSeekError}},
        {"pass-through read error", "ata-error", false, 1, 40, 40, {"ReadFileATA Error - Lba : 0x{lba}"}},
        {"pass-through timeout", "timeout", false, 1, 39, 39, {kTimeoutError, "ReadFileATA Error - Lba : 0x{lba}"}},
        {"pass-through no data", "no-data", false, 1, 41, 41, {"ReadFileATA Error - Lba : 0x{lba}"}},
        {"file read error", "file-read-error", true, 0, 12, 1,
         {"ReadFile Error - Lba : 0x{lba} , " + kIoError, dataLength0}},
        {"file short read", "short-read", true, 0, 12, 1,
         {"ReadFile Data Length Error - Lba : 0x{lba} (Len : 0x{len} Actual : 0x000400)"}},
        {"file seek failure", "seek-error", true, 0, 12, 17, {"Seek Error - Lba : 0x{lba} , " + kSeekError}},
    };
    // The whole transfer at 0x110 is 16 sectors, 0x2000 bytes; the partial one at 0x120 is 4
    // sectors, 0x800 bytes. These are the "Len" values the lines show.
    for (const uint64_t lba : {0x110u, 0x120u}) {
        const std::string len = lba == 0x110 ? "002000" : "000800";
        for (const SeqFaultCase& c : cases) {
            for (const uint8_t goOn : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + (lba == 0x110 ? ", whole transfer" : ", last partial transfer") +
                             (goOn ? ", continueOnError" : ""));
                // Both LBA and byte offset are set, so the same fault matches a disk read and a
                // read of the test file at that offset.
                sim::Fault f;
                f.kind = c.kind;
                f.lbaFirst = f.lbaLast = lba;
                f.offsetFirst = f.offsetLast = lba * 512;
                // allowedBytes 1024 is what the short-read lines print as "Actual : 0x000400".
                // shiftBytes 512 moves the seek-shift case one sector away.
                f.allowedBytes = 1024;
                f.shiftBytes = 512;
                // Codes 1117 and 25 produce the kIoError and kSeekError texts expected in the red
                // lines.
                f.error = std::string(c.kind) == "file-read-error" ? 1117 : std::string(c.kind) == "seek-error" ? 25 : 0;
                UseMachine(c.onVolume ? EngineMachine().VolumeFault('C', f) : EngineMachine().DiskFault(0, f));
                // Without a file name the disk fault applies to the raw drive; with one, the
                // volume fault applies to the file.
                params_.testFileName = c.onVolume ? "Test.tmp" : "";
                params_.testFileKiB = 160;
                params_.startLba = 0x100;
                params_.endLba = 0x123;
                params_.transferSectors = 16;
                params_.usePassThrough = c.passThrough;
                params_.continueOnError = goOn;
                EXPECT_EQ(RunTest(), goOn ? c.goOnResult : c.result);
                // "%X" gives the uppercase hex of the LBA without leading zeros, "110" or "120".
                EXPECT_EQ(RedLines(reply_.messages), Fill(c.red, Format("%X", static_cast<uint32_t>(lba)).c_str(), len));
                // An ending at 0x110 stops after two commands. An ending at 0x120 has already
                // issued all three, as has any run under continueOnError.
                EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"),
                          "Total Read Commands : " + std::string(goOn || lba == 0x120 ? "3" : "2"));
                EXPECT_EQ(SummaryLine(reply_.messages, "Total Failed"), "       Total Failed : 1");
                EXPECT_EQ(reply_.progressPercent == 100.0, goOn == 1) << "only a normal end shows 100";
            }
        }
    }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- the replay ----

constexpr const char* kWriteTime = "1212163000123";

// The replay fixture: recorded write steps in reply_.seqSteps and the matching stamped sectors on
// the drive.
class SeqReplayTest : public SeqReadTest {
protected:
    // Four recorded extents of 16 sectors at 0x100, 0x110, 0x120 and 0x130, stamped on the drive
    // as the write test left them.
    void Record(const sim::DriveConfig& drive = {}, const std::vector<sim::Fault>& faults = {}) {
        sim::MachineBuilder builder = EngineMachine(drive);
        for (const sim::Fault& f : faults) builder.DiskFault(0, f);
        UseMachine(builder);
        reply_.seqSteps.clear();
        // Each step is 16 * 512 = 8 KiB at byte offset lba * 512 and carries kWriteTime. The 64
        // sectors stamped below cover exactly 0x100 to 0x13F.
        for (uint64_t lba : {0x100u, 0x110u, 0x120u, 0x130u}) {
            _ACCESS_STEP step;
            step.Offset = lba * 512;
            step.Length = 16 * 512;
            // snprintf bounds the copy to the Time field and terminates it.
            std::snprintf(step.Time, sizeof step.Time, "%s", kWriteTime);
            reply_.seqSteps.push_back(step);
        }
        StampDrive(0x100, 64, kWriteTime);
        // Replay on with fraction 1.0 means all recorded steps, with checksum, LBA and time checks
        // on.
        params_.replaySteps = 1;
        params_.replayFraction = 1.0;
        params_.checksumOn = params_.verifyLba = params_.verifyTimeStamp = 1;
    }
    // The percent texts published, in order, each once.
    std::vector<std::string> Percents() const {
        // Empty texts and repeats of the previous text are dropped, so each published percentage
        // appears once.
        std::vector<std::string> out;
        for (const std::string& p : percents_)
            if (!p.empty() && (out.empty() || out.back() != p)) out.push_back(p);
        return out;
    }
    // The recovery's white lines, in order.
    std::vector<std::string> WhiteLines() const {
        std::vector<std::string> out;
        for (const _MESSAGE_REPLY& m : reply_.messages) {
            const std::string text = m.Text.c_str();
            if (text.rfind("Total Read Commands : ", 0) == 0) break;
            // The two-space separator lines are white too and are left out.
            if (m.Colour == ReplyWhite && text != "  ") out.push_back(text);
        }
        return out;
    }
};

// With the default remaining of -1, the cases that pass no count expect every attempt at the LBA
// to fail.
sim::Fault ReadError(uint64_t lba, int64_t times = -1, const char* kind = "ata-error") {
    sim::Fault f;
    f.kind = kind;
    f.lbaFirst = f.lbaLast = lba;
    f.remaining = times;
    return f;
}

TEST_F(SeqReplayTest, FourStepsPublishAQuarterEachAndCheckTheirStamps) {
    Record();
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    // Four steps give 25 % per step, starting from "0.00" and ending on "100.0".
    EXPECT_EQ(Percents(), (std::vector<std::string>{"0.00", "25.00", "50.00", "75.00", "100.0"}));
    std::vector<DriveRead> reads = DriveReads();
    EXPECT_EQ(Covered(reads), (std::vector<std::pair<uint64_t, uint64_t>>{{0x100, 0x13F}}));
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 4");
    EXPECT_EQ(SummaryLine(reply_.messages, "Check Time Error"), "   Check Time Error : 0");

    // A fraction of a half replays the first two steps; above 1 it stays within the list.
    params_.replayFraction = 0.5;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    // Half of four steps is two, 0x100 to 0x11F.
    EXPECT_EQ(Covered(DriveReads()), (std::vector<std::pair<uint64_t, uint64_t>>{{0x100, 0x11F}}));
    params_.replayFraction = 7.5;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    // A fraction of 7.5 is capped at the four recorded steps.
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 4");

    reply_.seqSteps.clear();
    // An empty step list is refused with its own row before any summary is written.
    EXPECT_EQ(RunTest(), ResultRow::AccessHistoryIsEmpty);
    EXPECT_TRUE(SummaryOf(reply_.messages).empty()) << "a direct return writes no summary";
}

TEST_F(SeqReplayTest, AStaleTimeStampEndsWithItsLineAndAnotherStepTimeIsNotAnError) {
    Record();
    device_->SaveBufAltDir = "C:\\dumps";   // the failure's dump goes with the simulated volume
    // Restamping 0x120 with another time makes the third step read a time it did not write.
    StampDrive(0x120, 16, "1212163000999");
    EXPECT_EQ(RunTest(), ResultRow::TimeStampError);
    EXPECT_EQ(RedLines(reply_.messages),
              (std::vector<std::string>{"Check Time Stamp Error - Lba = 0x120 , Time[Write - Read] = [1212163000123 - "
                                        "1212163000999] (Start Lba = 0x120)"}));
    EXPECT_EQ(SummaryLine(reply_.messages, "Check Time Error"), "   Check Time Error : 1");

    // The same sectors rewritten by a later step with that time are not stale.
    _ACCESS_STEP later = reply_.seqSteps[2];
    std::snprintf(later.Time, sizeof later.Time, "%s", "1212163000999");
    reply_.seqSteps.push_back(later);
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
}

// What the replay's recovery does after a failed file read, on the raw drive.
TEST_F(SeqReplayTest, TheRecoveryDecisionTable) {
    struct Case {
        const char* name;
        std::vector<sim::Fault> faults;
        uint8_t senseRetry;
        int32_t fixtureState;
        uint8_t result;
        std::vector<std::string> white;
        double waitedSeconds;
        int commands;
    };
    const std::string retry = "Retry Lba: 0x110 , Len: 0x10 (Sectors)";
    // Matching every LBA with opcode 0xFF and the vendor request confines the failure to the sense
    // requests; the reads are failed by the other fault.
    sim::Fault senseFails = ReadError(0);
    senseFails.kind = "ata-error";
    senseFails.lbaFirst = 0;
    senseFails.lbaLast = UINT64_MAX;
    senseFails.opcode = 0xFF;
    senseFails.vuRequest = 0x1A00;
    // Command counts: one failure gives 4 steps plus a redo, 5. With redos across steps, 0x110
    // takes 3 attempts and 0x130 takes 2 before the shared budget of 3 is spent, giving 1 + 3 + 1
    // + 2 = 7.
    const Case cases[] = {
        {"a timeout ends at once", {ReadError(0x110, -1, "timeout")}, 0, 0, ResultRow::ReadFileCommandTimeoutFailed, {}, 61, 2},
        {"a drive being power-cycled ends, and the pass check passes it", {ReadError(0x110)}, 0, 22,
         ResultRow::ExecutionPass, {}, 0, 2},
        {"one failure is redone after 10 s", {ReadError(0x110, 1)}, 0, 0, ResultRow::ExecutionPass,
         {"Delay 10 Sec.", retry}, 10, 5},
        {"three redos, then 12 without a wait", {ReadError(0x110)}, 0, 0, ResultRow::ReadFileCommandFailed,
         {"Delay 10 Sec.", retry, "Delay 10 Sec.", retry, "Delay 10 Sec.", retry}, 30, 5},
        {"the redo budget counts across steps", {ReadError(0x110, 2), ReadError(0x130, 2)}, 0, 0,
         ResultRow::ReadFileCommandFailed,
         {"Delay 10 Sec.", retry, "Delay 10 Sec.", retry, "Delay 10 Sec.", "Retry Lba: 0x130 , Len: 0x10 (Sectors)"}, 30, 7},
        {"a sense request that never passes", {ReadError(0x110), senseFails}, 1, 0, ResultRow::ReadFileCommandFailed,
         {"Request Sense Key Retry Seq. = 1", "Delay 10 Sec.", "Request Sense Key Retry Seq. = 2", "Delay 10 Sec.",
          "Request Sense Key Retry Seq. = 3", "Delay 10 Sec."},
         30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record({}, c.faults);
        params_.senseRetry = c.senseRetry;
        // Polling is turned on only for a case with a fixture state.
        params_.pollFixtureState = c.fixtureState ? 1 : 0;
        reply_.fixtureState = c.fixtureState;
        CRITICAL_SECTION lock;
        InitializeCriticalSection(&lock);
        params_.fixtureLock = &lock;
        // waitedSeconds is a lower bound on the virtual clock; the next check allows up to 5 s
        // above it.
        const double before = Seconds();
        EXPECT_EQ(RunTest(), c.result);
        const double waited = Seconds() - before;
        EXPECT_GE(waited, c.waitedSeconds);
        EXPECT_LT(waited, c.waitedSeconds + 5);
        std::vector<std::string> white = WhiteLines();
        // Only lines starting with "Delay" or "Re" (Retry and Request) are kept; all other white
        // lines are dropped.
        white.erase(std::remove_if(white.begin(), white.end(),
                                   [](const std::string& l) { return l.rfind("Delay", 0) != 0 && l.rfind("Re", 0) != 0; }),
                    white.end());
        EXPECT_EQ(white, c.white);
        EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : " + std::to_string(c.commands));
        DeleteCriticalSection(&lock);
        params_.fixtureLock = nullptr;
    }
}

TEST_F(SeqReplayTest, ATimeLimitedReplayWithARedoEndsOnTime) {
    // The delay fault slows every read by 1 s, so the recovery's wait and the reads together are
    // measured against the 20 s limit.
    sim::Fault slow;
    slow.kind = "delay";
    slow.delayMs = 1000;
    Record({}, {ReadError(0x110, 1), slow});
    params_.timeLimitSeconds = 20;
    const double start = Seconds();
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    // Five reads of 1 s and one 10 s wait add up to about 15 s, below this bound.
    EXPECT_LT(Seconds() - start, 25.0) << "the redo's wait counts against the time limit";
    EXPECT_EQ(SummaryLine(reply_.messages, "Retry Count"), "        Retry Count : 1");
    EXPECT_EQ(Percents().back(), "100.0");
}

TEST_F(SeqReplayTest, ACancelDuringARedoWaitEndsTheTestAtTheNextStep) {
    Record({}, {ReadError(0x110, 1)});
    // The cancel comes 5 s in, inside the 10 s wait that follows the failed read at 0x110.
    clock_->AlarmAfter(5000, [this] { device_->Abort(); });
    EXPECT_EQ(RunTest(), ResultRow::UserCancel);
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 3")
        << "the redo is issued and passes; the cancel ends the test before the third step";
    // The second run, 0x110 to 0x11F, is the redo: Covered keeps a repeated extent as a run of its
    // own.
    EXPECT_EQ(Covered(DriveReads()), (std::vector<std::pair<uint64_t, uint64_t>>{{0x100, 0x11F}, {0x110, 0x11F}}));
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- the checks of stamped sectors in the range walk ----

std::filesystem::path DumpBeside(const char* name) { return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name; }

// The dump holds the failing transfer's buffer: 0x2000 bytes for a whole 16-sector transfer and
// 0x800 for the partial one of 4. Under continueOnError the expected size is 0, since no dump file
// exists.
TEST_F(SeqReadTest, StampChecksOfTheRangeWalkIncludingTheLastPartialTransfer) {
    struct Case {
        const char* name;
        uint64_t corruptLba;      // 0: none
        uint64_t misplacedLba;    // 0: none; this sector carries another LBA, its checksum right
        uint8_t checksumOn, verifyLba, continueOnError;
        uint8_t result;
        std::vector<std::string> red;
        uint32_t dumpBytes;       // 0: no dump
        const char* counts;       // the summary's checksum and LBA error counts
    };
    const Case cases[] = {
        {"all sectors right", 0, 0, 1, 1, 0, 1, {}, 0, "0 0"},
        {"a corrupted sector of a whole transfer", 0x112, 0, 1, 1, 0, ResultRow::ChecksumError,
         {"CheckSum Compare Error - Lba = 0x112 (Start Lba = 0x110)"}, 0x2000, "1 0"},
        {"a corrupted sector of the last partial transfer", 0x121, 0, 1, 1, 0, ResultRow::ChecksumError,
         {"CheckSum Compare Error - Lba = 0x121 (Start Lba = 0x120)"}, 0x800, "1 0"},
        {"a misplaced sector", 0, 0x115, 1, 1, 0, ResultRow::LbaError,
         {"Check Lba Error - Lba = 0x115 (Start Lba = 0x110)"}, 0x2000, "0 1"},
        {"a misplaced sector, checksums alone", 0, 0x115, 1, 0, 0, 1, {}, 0, "0 0"},
        {"a corrupted sector, go on", 0x112, 0x121, 1, 1, 1, 1, {}, 0, "1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The time-zone bias of 0 and the clock set below fix the dump file name, so the test can
        // locate and delete the file.
        sim::MachineBuilder builder = EngineMachine().TimeZoneBias(0);
        if (c.corruptLba) {
            sim::Fault corrupt;
            corrupt.kind = "corrupt";
            corrupt.lbaFirst = corrupt.lbaLast = c.corruptLba;
            builder.DiskFault(0, corrupt);
        }
        UseMachine(builder);
        clock_->SetUtc(2026, 12, 12, 16, 30, 0, 0);
        const std::filesystem::path dump = DumpBeside("_RBuf_20261212163000.bin");
        std::filesystem::remove(dump);
        StampDrive(0x100, 0x24);
        if (c.misplacedLba) {
            std::vector<uint8_t> sector(512, 0x3C);
            // The misplaced sector carries LBA 0x999 with a valid checksum and no time, so only
            // the address check catches it.
            StampSectors(sector.data(), 512, 512, 0x999, StampLayout::FromSwitches(1, 0, 0, 1, 0), nullptr);
            Drive().WriteSectors(c.misplacedLba, 1, sector.data());
        }
        params_.startLba = 0x100;
        params_.endLba = 0x123;
        params_.transferSectors = 16;
        params_.checksumOn = c.checksumOn;
        params_.verifyLba = c.verifyLba;
        params_.continueOnError = c.continueOnError;
        EXPECT_EQ(RunTest(), c.result);
        EXPECT_EQ(RedLines(reply_.messages), c.red);
        // Both labels are right-aligned to 22 characters, for example 5 spaces + "Checksum Error"
        // + " : ", so substr(22) leaves the bare counts.
        const std::string counts = SummaryLine(reply_.messages, "Checksum Error").substr(22) + " " +
                                   SummaryLine(reply_.messages, "Check Lba Error").substr(22);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(std::filesystem::exists(dump) ? std::filesystem::file_size(dump) : 0, c.dumpBytes);
        std::filesystem::remove(dump);
    }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- the closing stages ----

TEST_F(SeqReadTest, OneFailureInEightAndTheTotalsOfTwoRuns) {
    sim::Fault fault;
    fault.kind = "ata-error";
    fault.lbaFirst = fault.lbaLast = 0x130;
    sim::Fault slow;
    slow.kind = "delay";
    slow.delayMs = 2;
    // The 2 ms delay makes every command take measurable time, so the seconds totals below are
    // positive.
    UseMachine(EngineMachine().DiskFault(0, fault).DiskFault(0, slow));
    params_.startLba = 0x100;
    params_.endLba = 0x17F;
    params_.transferSectors = 16;
    params_.continueOnError = 1;
    params_.accumulateTotals = 1;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass) << "a failed ReadFile under continueOnError leaves the result";
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 8");
    // Eight commands of 16 sectors from 0x100 to 0x17F, one of them failed: 1 / 8 = 12.50 %, and 7
    // valid commands.
    EXPECT_EQ(SummaryLine(reply_.messages, "Failure Rate"), "       Failure Rate : 12.50%");
    EXPECT_EQ(SummaryLine(reply_.messages, "Count ="), "              Count = 7");
    // 7 * 8192 = 57344 bytes, 0.0547 MB, printed as 0.05.
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Data"), "    Total Read Data :                 0.05 MB");
    EXPECT_EQ(SummaryLine(reply_.messages, "Error Message"), "      Error Message : " + kIoError);
    const TEST_READ_TOTALS first = reply_.totals.seqRead;
    EXPECT_EQ(first.bytes, 7u * 8192);
    EXPECT_EQ(first.failedCommands, 1u);
    EXPECT_GT(first.seconds, 0.0);

    // Four commands, one at 0x130 failed: 3 * 8192 bytes more, giving 10 * 8192 in total and 2
    // failed commands.
    params_.endLba = 0x13F;      // four commands, one failed
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.totals.seqRead.bytes, 10u * 8192);
    EXPECT_EQ(reply_.totals.seqRead.failedCommands, 2u);
    EXPECT_GT(reply_.totals.seqRead.seconds, first.seconds);

    // Without accumulation only the rate is replaced.
    params_.accumulateTotals = 0;
    // The -1 marker shows that the rate is rewritten even without accumulation, while bytes,
    // failures and seconds stay untouched.
    reply_.totals.seqRead.rateKBps = -1.0;
    const TEST_READ_TOTALS before = reply_.totals.seqRead;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.totals.seqRead.bytes, before.bytes);
    EXPECT_EQ(reply_.totals.seqRead.failedCommands, before.failedCommands);
    EXPECT_EQ(reply_.totals.seqRead.seconds, before.seconds);
    EXPECT_GE(reply_.totals.seqRead.rateKBps, 0.0);
}

// Every command takes 10 ms on the clock: 8 KiB at 800 KB/s.
TEST_F(SeqReadTest, ThePassCheckLimitsInTheirOrder) {
    sim::Fault slow;
    slow.kind = "delay";
    slow.delayMs = 10;
    UseMachine(EngineMachine().DiskFault(0, slow));
    params_.startLba = 0x100;
    params_.endLba = 0x13F;
    params_.transferSectors = 16;
    RunTest();
    ASSERT_EQ(SummaryLine(reply_.messages, "Max ="), "                Max = 10.00 ms");
    ASSERT_EQ(SummaryLine(reply_.messages, "Transfer Rate"), "      Transfer Rate :               800.00 KB/s");
    struct Case {
        const char* name;
        // A pointer to a member lets one loop set each limit and reset it to 0 afterwards.
        int32_t PARAM_LIST::*limit;
        int32_t value;
        uint8_t result;
    };
    // A value equal to the measured one passes, and one step past it fails. A -1 upper limit is
    // treated as no limit.
    const Case cases[] = {
        {"average at its upper limit", &PARAM_LIST::avgRateUpperKBps, 800, 1},
        {"average above", &PARAM_LIST::avgRateUpperKBps, 799, ResultRow::OutOfTransferRateUpperLimit},
        {"average below", &PARAM_LIST::avgRateLowerKBps, 801, ResultRow::OutOfTransferRateLowLimit},
        {"fastest above", &PARAM_LIST::maxRateUpperKBps, 799, ResultRow::OutOfTransferRateUpperLimit},
        {"slowest below", &PARAM_LIST::minRateLowerKBps, 801, ResultRow::OutOfTransferRateLowLimit},
        {"longest at its limit", &PARAM_LIST::accessTimeUpperMs, 10, 1},
        {"longest above", &PARAM_LIST::accessTimeUpperMs, 9, ResultRow::OutOfAccessTimeUpperLimit},
        {"shortest below", &PARAM_LIST::accessTimeLowerMs, 11, ResultRow::OutOfAccessTimeLowLimit},
        {"a negative upper limit is a huge one", &PARAM_LIST::avgRateUpperKBps, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params_.*c.limit = c.value;
        EXPECT_EQ(RunTest(), c.result);
        params_.*c.limit = 0;
    }
    // Both the lower rate limit and the upper access-time limit fail; the rate limit is checked
    // first and decides the row.
    params_.avgRateLowerKBps = 801;
    params_.accessTimeUpperMs = 9;
    EXPECT_EQ(RunTest(), ResultRow::OutOfTransferRateLowLimit) << "the first failing limit decides";
}

TEST_F(SeqReadTest, TheFixtureTurnsAFailureIntoAPassAndItsLinesFollowTheSummary) {
    sim::Fault fault;
    fault.kind = "ata-error";
    fault.lbaFirst = fault.lbaLast = 0x110;
    struct Case {
        int32_t state, count;
        uint8_t result;
        int32_t countAfter;
        bool moved;
    };
    // State 11 with count 3 passes and resets the count to 0. State 22 passes and keeps the count.
    // State 11 with count 0 keeps the failure row 12 and leaves the fixture lines in place.
    for (const Case& c : {Case{11, 3, 1, 0, true}, Case{22, 3, 1, 3, true}, Case{11, 0, 12, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.count));
        UseMachine(EngineMachine().DiskFault(0, fault));
        CRITICAL_SECTION lock;
        InitializeCriticalSection(&lock);
        params_.fixtureLock = &lock;
        params_.pollFixtureState = 1;
        params_.startLba = 0x100;
        params_.endLba = 0x13F;
        params_.transferSectors = 16;
        params_.minRateUpperKBps = 1;     // never tested on a result the fixture turned into a pass
        reply_.fixtureState = c.state;
        reply_.fixtureCount = c.count;
        reply_.fixtureMessages = {{"fixture one", ReplyWhite}, {"fixture two", ReplyAqua}};
        EXPECT_EQ(RunTest(), c.result);
        EXPECT_EQ(reply_.fixtureCount, c.countAfter);
        const std::vector<std::string> all = Texts(reply_.messages);
        // A moved pair comes after the End Date line as the last two messages; otherwise End Date
        // is the final line.
        EXPECT_EQ(all.back() == "fixture two" && all[all.size() - 2] == "fixture one", c.moved);
        EXPECT_EQ(all[all.size() - (c.moved ? 3 : 1)].rfind("           End Date : ", 0), 0u);
        EXPECT_EQ(reply_.fixtureMessages.empty(), c.moved);
        DeleteCriticalSection(&lock);
    }
}

TEST_F(SeqReadTest, DirectReturnsWriteNoSummaryAndLeaveTheTotals) {
    struct Case {
        const char* name;
        int32_t start, end, transferKiB;
        const char* logPath;
        uint8_t result;
    };
    // Each case is refused before any read: a start past the last LBA, a zero transfer size, a
    // transfer of 4 * 1024 * 1024 KiB = 4 GiB, and a log path that cannot be opened.
    const Case cases[] = {
        {"start beyond the last LBA", static_cast<int32_t>(kDriveSectors), static_cast<int32_t>(kDriveSectors), 64, "", ResultRow::LbaError},
        {"no transfer size", 0, 0, 0, "", ResultRow::ValueOutOfRange},
        {"a transfer of 4 GiB", 0, 0, 4 * 1024 * 1024, "", ResultRow::ValueOutOfRange},
        {"a command log that cannot be opened", 0, 0x7F, 64, "Q:\\no\\log.txt", ResultRow::UnableToSaveFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params_.startLba = c.start;
        params_.endLba = c.end;
        params_.transferKiB = c.transferKiB;
        params_.saveCommandLog = 1;
        params_.commandLogPath = c.logPath;
        params_.accumulateTotals = 1;
        // The -1 rate is a marker; finding it unchanged shows the direct return left the totals
        // alone.
        reply_.totals.seqRead.rateKBps = -1.0;
        EXPECT_EQ(RunTest(), c.result);
        EXPECT_TRUE(SummaryOf(reply_.messages).empty());
        EXPECT_TRUE(RedLines(reply_.messages).empty());
        EXPECT_TRUE(DriveReads().empty());
        EXPECT_EQ(reply_.totals.seqRead.rateKBps, -1.0);
    }
}

// Parameters that leave a loop without a command end at once, at the normal end.
TEST_F(SeqReadTest, DegenerateLoopsEndAtOnce) {
    params_.startLba = 0x100;
    params_.endLba = 0x13F;
    // Zero and negative pass counts issue no read even with a size limit, and still reach the
    // normal end with 100 %.
    for (const int32_t passes : {0, -1}) {
        params_.passCount = passes;
        params_.sizeLimitMiB = 1;
        EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
        EXPECT_TRUE(DriveReads().empty());
        EXPECT_EQ(reply_.progressPercent, 100.0);
    }
    params_.passCount = 1;
    params_.sizeLimitMiB = 0;

    _ACCESS_STEP empty;
    // Three default steps are used, which these checks expect to have no length, so even with a 60
    // s limit the replay issues no command.
    reply_.seqSteps.assign(3, empty);
    params_.replaySteps = 1;
    params_.replayFraction = 1.0;
    params_.timeLimitSeconds = 60;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass) << "steps of no length and a time limit";
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 0");
    reply_.seqSteps[1].Length = 512;
    // Step 1 has 512 bytes now, but a fraction of 0, NaN or -2 selects no step, so nothing is
    // read.
    for (const double fraction : {0.0, std::nan(""), -2.0}) {
        params_.replayFraction = fraction;
        EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
        EXPECT_TRUE(DriveReads().empty());
        EXPECT_EQ(reply_.progressPercent, 100.0);
    }
}

TEST_F(SeqReadTest, AnExceptionOfTheMainPhaseGives119AndStillTheSummary) {
    params_.startLba = 0x100;
    params_.endLba = 0x13F;
    params_.transferSectors = 16;
    sim::TheMachine().FindDisk(0)->Drive().ClearCommandLog();
    int calls = 0;
    // The fourth synchronised call throws EConvertError instead of running the method, by which
    // point one read has been issued.
    device_->SyncHook = [&](TThreadMethod method) {
        if (++calls == 4) throw EConvertError("bad value");
        method();
    };
    EXPECT_EQ(CommandRunner::SeqRead(*device_, drive_, params_, reply_), ResultRow::ExceptionOccur);
    const std::vector<std::string> red = RedLines(reply_.messages);
    ASSERT_EQ(red.size(), 2u);
    // The exception gives two red lines: one naming the VCL exception class and message, then a
    // general one.
    EXPECT_EQ(red[0], "DiskDevice-SeqRead VCL Exception Error : EConvertError - bad value");
    EXPECT_EQ(red[1].rfind("DiskDevice-SeqRead Exception Error : ", 0), 0u);
    // The summary is still written, with an empty end date.
    EXPECT_EQ(SummaryLine(reply_.messages, "End Date"), "           End Date : ");
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 1");
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- passes, limits and cancel of the range walk ----

// Every read of the range takes 1 s on the clock.
sim::Fault OneSecond() {
    sim::Fault slow;
    slow.kind = "delay";
    slow.delayMs = 1000;
    slow.lbaFirst = 0x100;
    return slow;
}

// The cases use 16-sector transfers from 0x100 at 1 s per read.
TEST_F(SeqReadTest, PassesAndLimitsOfTheRangeWalk) {
    UseMachine(EngineMachine().DiskFault(0, OneSecond()));
    params_.startLba = 0x100;
    params_.transferSectors = 16;
    struct Case {
        const char* name;
        int32_t endLba, passes, timeLimit, sizeLimitMiB, readLimitMiB;
        uint64_t commands;
        double seconds;
    };
    // Time case without remainder: 12 commands over 2 passes is 6 per pass, the 2-command walk run
    // three times. Size case: 1 MiB / 8 KiB = 128 commands, 16 passes of the 8-command walk.
    // Read-limit case: 0x100 to 0x1FFF is 496 transfers, cut at 128. Size-and-time case: 128
    // commands take 128 s, so the 3 s limit does not end the run.
    const Case cases[] = {
        // Three passes of two whole transfers and a partial one each read the same extents.
        {"passes repeat the walk", 0x123, 3, 0, 0, 0, 9, 9},
        // No remainder: every pass gets the full 5 s, its walk repeated (2 commands of 1 s).
        {"time limit without a remainder", 0x11F, 2, 5, 0, 0, 12, 12},
        // With a remainder the first pass whose time has run out reads its partial transfer, then ends.
        {"time limit with a remainder", 0x123, 3, 5, 0, 0, 6, 6},
        // A size limit beyond the passes runs them again from pass 1 until it is reached.
        {"size limit beyond the passes", 0x17F, 1, 0, 1, 0, 128, 128},
        {"read limit of 1 MiB with empty totals", 0x1FFF, 1, 0, 0, 1, 128, 128},
        {"size and time limit: the size decides", 0x11F, 1, 3, 1, 0, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params_.endLba = c.endLba;
        params_.passCount = c.passes;
        params_.timeLimitSeconds = c.timeLimit;
        params_.sizeLimitMiB = c.sizeLimitMiB;
        params_.readLimitMiB = c.readLimitMiB;
        const double start = Seconds();
        EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
        EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : " + std::to_string(c.commands));
        // Elapsed virtual time should be about one second per command, within half a second.
        EXPECT_NEAR(Seconds() - start, c.seconds, 0.5);
        EXPECT_EQ(percents_.back(), "100.0");
    }
}

TEST_F(SeqReadTest, ACancelEndsTheWalkBeforeItsNextWholeTransferOrPass) {
    UseMachine(EngineMachine().DiskFault(0, OneSecond()));
    params_.startLba = 0x100;
    params_.endLba = 0x123;       // 0x100, 0x110 whole, 0x120 partial
    params_.transferSectors = 16;
    params_.passCount = 2;
    // During the first command: the cancel is seen before the second.
    clock_->AlarmAfter(500, [this] { device_->Abort(); });
    EXPECT_EQ(RunTest(), ResultRow::UserCancel);
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 1");
    EXPECT_NE(reply_.progressPercent, 100.0);
    // A cancel that ends the test is cleared from AbortFlag afterwards.
    EXPECT_EQ(device_->AbortFlag, 0);
    // During the last whole transfer: the partial transfer is still read, the next pass is not.
    clock_->AlarmAfter(1500, [this] { device_->Abort(); });
    EXPECT_EQ(RunTest(), ResultRow::UserCancel);
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 3");
    // ... and with no further pass the cancel is dropped at the normal end.
    params_.passCount = 1;
    // With one pass the walk finishes normally after the cancel, reports a pass and clears the
    // flag.
    clock_->AlarmAfter(1500, [this] { device_->Abort(); });
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    EXPECT_EQ(device_->AbortFlag, 0);
}

// ---- the command log ----

std::vector<std::string> LogLines(const std::string& path) {
    // Lines end in CRLF; any text after the last CRLF is left out.
    std::vector<std::string> lines;
    const std::string bytes = ReadBytes(path);
    size_t from = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", from)) {
        lines.push_back(bytes.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}

TEST_F(SeqReplayTest, EveryAttemptHasItsLogLineAndTheRangeWalkLogsWithoutATime) {
    Record({}, {ReadError(0x110, 1)});
    params_.saveCommandLog = 1;
    params_.commandLogPath = "C:\\seqread.log";
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    std::vector<std::string> lines = LogLines("C:\\seqread.log");
    // Five lines: four steps plus the one redo of the failed step at 0x110.
    ASSERT_EQ(lines.size(), 5u) << "four steps and the redo of the second";
    // The fields are the LBA and the sector count in hex (0x10 = 16) and the transferred count, 0
    // for the failed attempt and 10 for the redo.
    EXPECT_EQ(lines[1].substr(0, 14), "110 , 10 , 0 ,") << "the failed attempt transferred nothing";
    EXPECT_EQ(lines[2].substr(0, 15), "110 , 10 , 10 ,");
    // Every replay line ends with the recorded step's write time after " , ".
    for (const std::string& line : lines) EXPECT_EQ(line.substr(line.size() - 16), " , " + std::string(kWriteTime));

    params_.replaySteps = 0;
    params_.startLba = 0x100;
    params_.endLba = 0x123;
    params_.transferSectors = 16;
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    lines = LogLines("C:\\seqread.log");
    ASSERT_EQ(lines.size(), 3u);
    // The range walk logs 0x100, 0x110 and the partial 0x120 of 4 sectors, each ending in an empty
    // time field.
    EXPECT_EQ(lines[2].substr(0, 14), "120 , 4 , 4 , ");
    for (const std::string& line : lines) EXPECT_EQ(line.substr(line.size() - 3), " , ");
}

// A seek that lands elsewhere: the replay says where, fails the command and redoes it; a redo that
// passes leaves the seek's 17.
TEST_F(SeqReplayTest, AMisplacedSeekOfTheReplaySaysWhereItLanded) {
    sim::Fault shift;
    shift.kind = "seek-shift";
    shift.offsetFirst = shift.offsetLast = 0x110 * 512;
    shift.shiftBytes = 512;
    shift.remaining = 1;
    Record({}, {shift});
    EXPECT_EQ(RunTest(), ResultRow::DriveSeekFailed);
    const std::vector<std::string> red = RedLines(reply_.messages);
    ASSERT_EQ(red.size(), 1u);
    // Len is 0x110 * 512 = 0x22000 bytes and Actual 0x22200, 512 bytes further: the shift of the
    // fault.
    EXPECT_EQ(red[0].rfind("Seek Length Error  - Lba : 0x110 (Len : 0x022000 Actual : 0x022200) , ", 0), 0u) << red[0];
    // The redo passes, yet the result stays DriveSeekFailed, one retry is counted and the failure
    // stays in the totals.
    EXPECT_EQ(SummaryLine(reply_.messages, "Retry Count"), "        Retry Count : 1");
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Failed"), "       Total Failed : 1");
}

TEST_F(SeqReplayTest, APassThroughFailureEndsWithTheRoutesRowWhateverTheRecoverySwitches) {
    Record({}, {ReadError(0x120)});
    params_.usePassThrough = 1;
    params_.senseRetry = 1;
    const double start = Seconds();
    // Row 40 comes at once, with no redo wait, although senseRetry is on. Steps 0x100 and 0x110
    // passed, so three commands were issued.
    EXPECT_EQ(RunTest(), 40);
    EXPECT_LT(Seconds() - start, 1.0) << "no wait";
    EXPECT_EQ(RedLines(reply_.messages).back(), "ReadFileATA Error - Lba : 0x120");
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 3");
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

TEST_F(SeqReadTest, FlushEachChunkOutsideTheMiniportRouteFailsThePassThroughReadWith0) {
    params_.usePassThrough = 1;
    params_.flushEachChunk = 1;
    params_.startLba = 0x100;
    params_.endLba = 0x13F;
    params_.transferSectors = 16;
    // With flushEachChunk on, the very first pass-through read at 0x100 fails and the test ends
    // with ExecutionFail after one command.
    EXPECT_EQ(RunTest(), ResultRow::ExecutionFail);
    EXPECT_EQ(RedLines(reply_.messages).back(), "ReadFileATA Error - Lba : 0x100");
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 1");
}

TEST_F(SeqReplayTest, ASizeLimitRunsThePassesAgainUntilItIsReached) {
    Record();
    // 1 MiB / 8 KiB per step is 128 steps, so the four recorded steps are replayed 32 times.
    params_.sizeLimitMiB = 1;        // 128 steps of 8 KiB
    params_.timeLimitSeconds = 3600; // the size decides
    EXPECT_EQ(RunTest(), ResultRow::ExecutionPass);
    EXPECT_EQ(SummaryLine(reply_.messages, "Total Read Commands"), "Total Read Commands : 128");
    EXPECT_EQ(Percents().back(), "100.0");
}

}  // namespace
}  // namespace engine_test
