// The sequential write test on the simulated drive: the stamped sweeps with their read-backs, the
// extents they record, the range they keep to, and the endings a fault leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "EngineFixture.h"
#include "support/FailingAllocation.h"
#include "platform/sim/VendorChannel.h"

namespace engine_test {
namespace {

constexpr uint64_t kStart = 0x100;

sim::AtaDrive& Drive0() { return sim::TheMachine().FindDisk(0)->Drive(); }

// The medium's write commands: WRITE SECTORS (EXT), WRITE DMA (EXT, FUA EXT), WRITE MULTIPLE (EXT).
bool WritesMedium(uint8_t opcode) {
    for (uint8_t write : {0x30, 0x34, 0x35, 0x39, 0x3D, 0xC5, 0xCA}) if (opcode == write) return true;
    return false;
}

// The sectors of every write command the drive received, as [first, last] LBA pairs (the
// vendor-unique channel's data-out commands write no sector).
std::vector<std::pair<uint64_t, uint64_t>> WrittenExtents() {
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    for (const sim::CommandLogEntry& e : Drive0().CommandLog()) {
        if (e.dir != sim::DataDir::Out || !WritesMedium(e.current.command)) continue;
        uint64_t lba = e.current.lbaLow | (uint64_t{e.current.lbaMid} << 8) | (uint64_t{e.current.lbaHigh} << 16);
        uint64_t count = e.current.count;
        if (e.is48) {
            lba |= (uint64_t{e.previous.lbaLow} << 24) | (uint64_t{e.previous.lbaMid} << 32) |
                   (uint64_t{e.previous.lbaHigh} << 40);
            count |= uint64_t{e.previous.count} << 8;
            if (count == 0) count = 65536;
        } else {
            lba |= uint64_t{e.current.device & 0x0Fu} << 24;
            if (count == 0) count = 256;
        }
        extents.push_back({lba, lba + count - 1});
    }
    return extents;
}

class SeqWriteTest : public EngineTest {
protected:
    SeqWriteTest() {
        params_.testKind = TestKind::SeqWrite;
        params_.startLba = kStart;
        params_.endLba = kStart + 9;        // 10 sectors
        params_.transferSectors = 4;        // 2048 bytes: two whole transfers and 1024 bytes
        params_.passCount = 1;
        params_.lbaStampOn = params_.tagOn = params_.timeStampOn = params_.checksumOn = 1;
        params_.tagValue = 0x12345678;
        params_.recordSteps = 1;
        params_.fillRandomWords = 1;
        params_.accumulateTotals = 1;
    }
    // Every run places sentinels just outside its range and finds them unchanged afterwards, and
    // the drive's command log shows no write outside the range.
    uint8_t Run() {
        PlaceSentinels();
        const uint8_t result = CommandRunner::SeqWrite(*device_, drive_, params_, reply_);
        ExpectNothingWrittenOutside();
        return result;
    }
    void PlaceSentinels() {
        for (uint64_t lba : SentinelLbas()) Drive0().WriteSectors(lba, 1, kSentinel.data());
        Drive0().ClearCommandLog();
    }
    void ExpectNothingWrittenOutside() {
        std::vector<uint8_t> sector(512);
        for (uint64_t lba : SentinelLbas()) {
            Drive0().ReadSectors(lba, 1, sector.data());
            EXPECT_EQ(sector, kSentinel) << "sentinel at LBA " << lba;
        }
        for (const auto& [first, last] : WrittenExtents()) {
            EXPECT_GE(first, uint64_t(params_.startLba));
            EXPECT_LE(last, uint64_t(params_.endLba));
        }
    }
    std::vector<uint64_t> SentinelLbas() const {
        std::vector<uint64_t> lbas{uint64_t(params_.endLba) + 1};
        if (params_.startLba > 0) lbas.push_back(uint64_t(params_.startLba) - 1);
        return lbas;
    }
    static void DriveFault(const sim::Fault& fault) { Drive0().Faults().Add(fault); }
    static void DiskFault(const sim::Fault& fault) { sim::TheMachine().FindDisk(0)->Faults().Add(fault); }
    int Count(const std::string& prefix) {
        int n = 0;
        for (const std::string& line : Lines()) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    bool Has(const std::string& prefix) { return Count(prefix) > 0; }
    bool Contains(const std::string& text) {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    int Opcodes(uint8_t opcode) {
        int n = 0;
        for (const sim::CommandLogEntry& e : Drive0().CommandLog()) n += e.current.command == opcode;
        return n;
    }
    std::vector<std::string> Lines() { return Texts(reply_.messages); }
    // The summary: the lines from its first one on.
    std::vector<std::string> Report() {
        std::vector<std::string> lines = Lines();
        const auto first = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("Total Write Commands : ", 0) == 0; });
        return {first, lines.end()};
    }

    PARAM_LIST params_;
    const std::vector<uint8_t> kSentinel = std::vector<uint8_t>(512, 0x5A);
};

sim::Fault Fault(const char* kind, uint64_t firstLba = 0, uint64_t lastLba = UINT64_MAX, int opcode = -1,
                 int64_t remaining = -1) {
    sim::Fault f;
    f.kind = kind;
    f.lbaFirst = firstLba;
    f.lbaLast = lastLba;
    f.opcode = opcode;
    f.remaining = remaining;
    return f;
}

// A raw-handle transfer at `lba` that the drive fails: WRITE DMA EXT (35h) or READ DMA EXT (25h)
// ending in ABRT (system error 1117), or never completing (121).
sim::Fault DriveError(uint8_t opcode, uint64_t lba, int64_t remaining = -1) {
    return Fault("ata-error", lba, lba, opcode, remaining);
}
sim::Fault DriveTimeout(uint8_t opcode, uint64_t lba) { return Fault("timeout", lba, lba, opcode); }

sim::Fault ByteFault(const char* kind, uint64_t offset) {
    sim::Fault f;
    f.kind = kind;
    f.offsetFirst = f.offsetLast = offset;
    return f;
}

// ---- the main path ----

TEST_F(SeqWriteTest, AStampedRangeIsWrittenReadBackAndKeptWithinItsBounds) {
    UseMachine(EngineMachine().TimeZoneBias(0));
    clock_->SetUtc(2026, 3, 5, 14, 7, 9, 42);
    ASSERT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());

    // Two whole transfers and the last 1024 bytes at start + 4096; the last extent ends at the
    // range's end.
    ASSERT_EQ(reply_.seqSteps.size(), 3u);
    const uint64_t base = kStart * 512;
    EXPECT_EQ(reply_.seqSteps[0].Offset, base);
    EXPECT_EQ(reply_.seqSteps[1].Offset, base + 2048);
    EXPECT_EQ(reply_.seqSteps[2].Offset, base + 4096);
    EXPECT_EQ(reply_.seqSteps[0].Length, 2048u);
    EXPECT_EQ(reply_.seqSteps[2].Length, 1024u);
    EXPECT_EQ(reply_.seqSteps[2].Offset + reply_.seqSteps[2].Length, (kStart + 10) * 512);
    EXPECT_EQ(reply_.lastWriteOffset, base + 4096);
    EXPECT_EQ(reply_.lastWriteLength, 1024u);
    EXPECT_EQ(reply_.progressPercent, 100.0);

    // Every sector carries its stamp: LBA and tag most significant byte first, the time of its
    // command (5 March, 14:07:09.042) as 13 digits and a zero, and the sum of its first 255 words
    // low byte first.
    std::vector<uint8_t> medium(10 * 512);
    Drive0().ReadSectors(kStart, 10, medium.data());
    for (uint32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* s = &medium[i * 512];
        const uint64_t lba = kStart + i;
        const uint8_t head[26] = {0,    0,    0,    0,    0,   0,   uint8_t(lba >> 8), uint8_t(lba), 0x12,
                                  0x34, 0x56, 0x78, '0',  '3', '0', '5',              '1',          '4',
                                  '0',  '7',  '0',  '9',  '0', '4', '2',              0};
        EXPECT_EQ(std::vector<uint8_t>(s, s + 26), std::vector<uint8_t>(head, head + 26));
        uint16_t sum = 0;
        for (uint32_t w = 0; w < 255; ++w) sum = static_cast<uint16_t>(sum + (s[2 * w] | s[2 * w + 1] << 8));
        EXPECT_EQ(s[510] | s[511] << 8, sum);
    }
    EXPECT_EQ(std::string(reply_.seqSteps[2].Time, 13), "0305140709042");

    // Zero counters, the figures handed over.
    const TEST_WRITE_TOTALS& totals = reply_.totals.seqWrite;
    EXPECT_EQ(totals.bytes, 10u * 512);
    EXPECT_EQ(totals.failedCommands, 0u);
    for (const char* line : {"  Total Write Failed : 0", "   Total Read Failed : 0", "Total Compare Failed : 0"})
        EXPECT_TRUE(Has(line)) << line;
}


TEST_F(SeqWriteTest, ASequentialReadReplayingTheRecordedStepsWithEveryCheckPasses) {
    ASSERT_EQ(Run(), ResultRow::ExecutionPass);
    ASSERT_EQ(reply_.seqSteps.size(), 3u);
    PARAM_LIST read;
    read.testKind = TestKind::SeqRead;
    read.passCount = 1;
    read.replaySteps = 1;
    read.replayFraction = 1.0;
    read.checksumOn = read.verifyLba = read.verifyTimeStamp = 1;
    reply_.messages.clear();
    EXPECT_EQ(CommandRunner::SeqRead(*device_, drive_, read, reply_), ResultRow::ExecutionPass)
        << ::testing::PrintToString(Lines());
    EXPECT_TRUE(Contains("Total Read Commands : 3"));
    EXPECT_TRUE(Contains("Total Failed : 0"));
}

// ---- a failed write ----

struct WriteFailureCase {
    const char* name;
    sim::Fault fault;
    bool onDisk;                 // a fault of the disk's handles, else of the drive
    uint8_t continueOnError;
    int32_t fixtureState;
    uint8_t result;
    int retryLines;
    uint64_t failedWrites;
    const char* line;            // a line the failure leaves
};

TEST_F(SeqWriteTest, WriteFailureTable) {
    const uint64_t first = kStart;       // the first whole transfer
    const uint64_t last = kStart + 8;    // the last partial transfer
    const WriteFailureCase cases[] = {
        {"error passed over", DriveError(0x35, first), false, 1, 0, ResultRow::ExecutionPass, 0, 1,
         "WriteFile Error - Lba : 0x100 , "},
        {"timeout", DriveTimeout(0x35, first), false, 0, 0, ResultRow::WriteFileCommandTimeoutFailed, 0, 1,
         "WriteFile Error - Lba : 0x100 , "},
        {"error, three redos", DriveError(0x35, first), false, 0, 0, ResultRow::WriteFileCommandFailed, 3, 4,
         "Retry Lba: 0x100 , Len: 0x4 (Sectors)"},
        {"error once, the redo passes", DriveError(0x35, first, 1), false, 0, 0, ResultRow::ExecutionPass, 1, 1,
         "Retry Lba: 0x100 , Len: 0x4 (Sectors)"},
        // 13 at once; the pass check's fixture rule then passes the run.
        {"drive power-cycled", DriveError(0x35, first), false, 0, 22, ResultRow::ExecutionPass, 0, 1,
         "WriteFile Error - Lba : 0x100 , "},
        {"seek fails, passed over", ByteFault("seek-error", first * 512), true, 1, 0, ResultRow::DriveSeekFailed, 0, 1,
         "Seek Error - Lba : 0x100 , "},
        {"last partial write, no redo", DriveError(0x35, last), false, 0, 0, ResultRow::WriteFileCommandFailed, 0,
         1, "WriteFile Error - Lba : 0x108 , "},
        {"last partial write passed over", DriveError(0x35, last), false, 1, 0, ResultRow::ExecutionPass, 0, 1,
         "WriteFile Error - Lba : 0x108 , "},
    };
    for (const WriteFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        params_.continueOnError = c.continueOnError;
        params_.pollFixtureState = c.fixtureState != 0;
        reply_.fixtureState = c.fixtureState;
        if (c.onDisk) DiskFault(c.fault); else DriveFault(c.fault);
        const double before = Seconds();
        EXPECT_EQ(Run(), c.result) << ::testing::PrintToString(Lines());
        EXPECT_EQ(Count("Retry Lba: "), c.retryLines);
        EXPECT_EQ(Count("Delay 10 Sec."), c.retryLines);
        EXPECT_GE(Seconds() - before, 10.0 * c.retryLines);
        EXPECT_TRUE(Has(c.line)) << c.line;
        EXPECT_EQ(reply_.totals.seqWrite.failedCommands, c.failedWrites);
    }
}

// A failed whole write with the sense request on: what the drive's sense reply decides.
TEST_F(SeqWriteTest, SenseRequestTable) {
    struct Case {
        const char* name;
        bool brand;                     // a drive that answers the sense request
        std::optional<uint16_t> senseWord;
        int64_t failures;               // of the first write
        uint8_t result;
        int waits;
        std::vector<std::string> lines; // the recovery's lines, in order
        const char* senseKey;           // the summary's line 7
    };
    const std::string retry = "Retry Lba: 0x100 , Len: 0x4 (Sectors)";
    const Case cases[] = {
        {"no answer: three repeats, then 13", false, std::nullopt, -1, ResultRow::WriteFileCommandFailed, 3,
         {"Request Sense Key Retry Seq. = 1", "Delay 10 Sec.", "Request Sense Key Retry Seq. = 2", "Delay 10 Sec.",
          "Request Sense Key Retry Seq. = 3", "Delay 10 Sec."},
         "0xFFFF"},
        {"a sense key ends with 13 at once", true, 0x0070, -1, ResultRow::WriteFileCommandFailed, 0,
         {"SenseKey : 0x0070"}, "0x0070"},
        {"no sense key: the redo passes", true, 0x0000, 1, ResultRow::ExecutionPass, 1,
         {"SenseKey : 0x0000", "Delay 10 Sec.", retry}, "0x0000"},
        {"no sense key: three redos, then 13", true, 0x0000, -1, ResultRow::WriteFileCommandFailed, 3,
         {"SenseKey : 0x0000", "Delay 10 Sec.", retry, "SenseKey : 0x0000", "Delay 10 Sec.", retry,
          "SenseKey : 0x0000", "Delay 10 Sec.", retry},
         "0x0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DriveConfig drive;
        if (c.brand) {
            drive.vendor = sim::BrambleVendor();
            drive.vendor.senseWord = c.senseWord;
        }
        UseMachine(EngineMachine(drive));
        reply_ = REPLY_LIST();
        drive_.route.osVersion = 11;   // the drive's record on a current system: the sense request's route
        params_.senseRetry = 1;
        DriveFault(DriveError(0x35, kStart, c.failures));
        const double before = Seconds();
        EXPECT_EQ(Run(), c.result) << ::testing::PrintToString(Lines());
        std::vector<std::string> recovery;
        for (const std::string& line : Lines())
            if (line.rfind("Request Sense", 0) == 0 || line.rfind("SenseKey : ", 0) == 0 ||
                line.rfind("Delay", 0) == 0 || line.rfind("Retry Lba", 0) == 0)
                recovery.push_back(line);
        EXPECT_EQ(recovery, c.lines);
        EXPECT_GE(Seconds() - before, 10.0 * c.waits);
        EXPECT_LT(Seconds() - before, 10.0 * c.waits + 1.0);
        EXPECT_TRUE(Has(std::string("            SenseKey : ") + c.senseKey));
    }
}

// The recovery flushes before it decides: a FLUSH CACHE that fails there sets its row while the
// result is still 1, and a redo that passes afterwards does not turn it into a pass.
TEST_F(SeqWriteTest, ARecoveryFlushThatFailsKeepsItsRowThroughAPassingRedo) {
    params_.flushWithAtaCommand = 1;
    DriveFault(DriveError(0x35, kStart, 1));
    DriveFault(Fault("ata-error", 0, UINT64_MAX, 0xE7, 1));   // the first flush: the recovery's
    const uint8_t result = Run();
    EXPECT_NE(result, ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());
    EXPECT_NE(result, ResultRow::WriteFileCommandFailed);
    EXPECT_EQ(Count("Retry Lba: 0x100"), 1);
    EXPECT_EQ(reply_.seqSteps.size(), 3u) << "the redo passed and the test went on";
    EXPECT_EQ(Opcodes(0x25), 3);
}

TEST_F(SeqWriteTest, APassThroughWriteFailureEndsWithTheRoutesRow) {
    params_.usePassThrough = 1;
    params_.flushWithAtaCommand = 1;   // the ending's successful flush keeps the failure's line
    // Below 128 GB the pass-through commands are 28-bit: WRITE DMA (CAh), READ DMA (C8h).
    DriveFault(Fault("ata-error", kStart + 4, kStart + 4, 0xCA));
    const uint8_t result = Run();
    EXPECT_NE(result, ResultRow::ExecutionPass);
    EXPECT_NE(result, ResultRow::WriteFileCommandFailed);
    EXPECT_TRUE(Has("WriteFileATA Error - Lba : 0x104")) << ::testing::PrintToString(Lines());
    EXPECT_EQ(Count("Retry Lba"), 0);
}

// ---- a failed read-back and the compare ----

struct ReadBackCase {
    const char* name;
    sim::Fault fault;
    bool onDisk;
    uint8_t continueOnError;
    uint8_t result;
    uint64_t compareFailed;
    const char* line;
};

TEST_F(SeqWriteTest, ReadBackFailureTable) {
    sim::Fault shortRead = ByteFault("short-read", kStart * 512);
    shortRead.allowedBytes = 1024;
    const ReadBackCase cases[] = {
        {"data differ", Fault("corrupt", kStart + 5, kStart + 5), false, 0, ResultRow::DataCompareError, 1, nullptr},
        {"data differ, passed over", Fault("corrupt", kStart + 5, kStart + 5), false, 1, ResultRow::ExecutionPass, 1,
         nullptr},
        {"ReadFile fails", DriveError(0x25, kStart), false, 0, ResultRow::ReadFileCommandFailed, 0,
         "ReadFile Error - Lba : 0x100, "},
        {"ReadFile fails, passed over", DriveError(0x25, kStart), false, 1, ResultRow::ExecutionPass, 0,
         "ReadFile Error - Lba : 0x100, "},
        {"short read", shortRead, true, 0, ResultRow::ReadFileCommandFailed, 0,
         "ReadFile Data Length Error - Lba : 0x100 (Len : 0x000800 Actual : 0x000400)"},
        {"last partial read-back fails", DriveError(0x25, kStart + 8), false, 0, ResultRow::ReadFileCommandFailed,
         0, "ReadFile Error - Lba : 0x108 , "},
        {"last partial read-back differs", Fault("corrupt", kStart + 9, kStart + 9), false, 0,
         ResultRow::DataCompareError, 1, nullptr},
    };
    // The compare failures' dumps go to a folder of the simulated volume, which goes with it.
    device_->SaveBufAltDir = "C:\\dumps";
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        params_.continueOnError = c.continueOnError;
        if (c.onDisk) DiskFault(c.fault); else DriveFault(c.fault);
        EXPECT_EQ(Run(), c.result) << ::testing::PrintToString(Lines());
        if (c.line) {
            EXPECT_TRUE(Has(c.line)) << c.line;
        }
        // A failed ReadFile gives its error line alone; a short read its data-length line.
        if (c.line && std::string(c.line).rfind("ReadFile Error", 0) == 0) {
            EXPECT_EQ(Count("ReadFile Data Length Error"), 0) << ::testing::PrintToString(Lines());
        }
        EXPECT_EQ(Exists("C:\\dumps"), c.compareFailed > 0);
        EXPECT_TRUE(Contains("Total Compare Failed : " + std::to_string(c.compareFailed)))
            << ::testing::PrintToString(Lines());
    }
}

TEST_F(SeqWriteTest, APassThroughReadBackFailureEndsWithTheRoutesRow) {
    params_.usePassThrough = 1;
    params_.flushWithAtaCommand = 1;   // the ending's successful flush keeps the failure's line
    DriveFault(Fault("ata-error", kStart, kStart, 0xC8));
    const uint8_t result = Run();
    EXPECT_NE(result, ResultRow::ExecutionPass);
    EXPECT_NE(result, ResultRow::ReadFileCommandFailed);
    EXPECT_TRUE(Has("ReadFileATA Error - Lba : 0x100")) << ::testing::PrintToString(Lines());
}

// ---- the flushes ----

TEST_F(SeqWriteTest, FlushesOverSkipReadBackAndFlushAfterWrite) {
    struct Case {
        uint8_t skipReadBack, flushAfterWrite;
        int flushes;    // three transfers, then the end of the sweep
        int reads;
    };
    for (const Case& c : {Case{1, 0, 1, 0}, Case{1, 1, 4, 0}, Case{0, 0, 4, 3}, Case{0, 1, 4, 3}, Case{2, 0, 4, 3}}) {
        SCOPED_TRACE(::testing::Message() << int(c.skipReadBack) << "," << int(c.flushAfterWrite));
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        params_.skipReadBack = c.skipReadBack;
        params_.flushAfterWrite = c.flushAfterWrite;
        params_.flushWithAtaCommand = 1;
        Drive0().ClearCommandLog();
        EXPECT_EQ(Run(), ResultRow::ExecutionPass);
        EXPECT_EQ(Opcodes(0xE7), c.flushes);
        EXPECT_EQ(Opcodes(0x25), c.reads);
        EXPECT_EQ(Opcodes(0x35), 3);
        EXPECT_EQ(Contains("Total Read Commands"), c.skipReadBack != 1) << "the read-back block";
    }
}

TEST_F(SeqWriteTest, ASuccessfulFlushKeepsEarlierLinesAndResultsAFailedOneSetsItsRow) {
    params_.flushWithAtaCommand = 1;
    params_.continueOnError = 1;
    DiskFault(ByteFault("seek-error", kStart * 512));
    EXPECT_EQ(Run(), ResultRow::DriveSeekFailed);
    EXPECT_TRUE(Has("Seek Error - Lba : 0x100 , "));
    EXPECT_EQ(Opcodes(0xE7), 3) << "after the two transfers written, and at the end of the sweep";

    UseMachine(EngineMachine());
    reply_ = REPLY_LIST();
    params_.continueOnError = 0;
    DriveFault(Fault("ata-error", 0, UINT64_MAX, 0xE7));
    const uint8_t result = Run();
    EXPECT_NE(result, ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.seqSteps.size(), 3u) << "the test goes on after a failed flush";
    EXPECT_EQ(Opcodes(0x25), 3);
}

// ---- the loops and their limits ----

TEST_F(SeqWriteTest, ATimeLimitedTestWithARedoEnds) {
    params_.timeLimitSeconds = 5;
    params_.passCount = 3;
    DriveFault(DriveError(0x35, kStart, 1));
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(Count("Retry Lba"), 1);
    EXPECT_EQ(reply_.currentPass, 1) << "the time was up after the last partial transfer";
}

TEST_F(SeqWriteTest, TimeUpAfterTheLastPartialTransferRunsNoFurtherPass) {
    params_.timeLimitSeconds = 1;
    params_.passCount = 3;
    DriveFault([] { sim::Fault f = Fault("delay"); f.delayMs = 400; return f; }());
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.currentPass, 1);

    // Without a remainder every pass runs for its time.
    UseMachine(EngineMachine());
    reply_ = REPLY_LIST();
    params_.endLba = kStart + 7;
    DriveFault([] { sim::Fault f = Fault("delay"); f.delayMs = 400; return f; }());
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.currentPass, 3);
}

TEST_F(SeqWriteTest, TheCommandDelayFollowsTheWholeWritesAndTheLastReadBack) {
    // Two whole transfers wait after their writes; the last partial transfer after its read-back,
    // and not at all without read-backs.
    params_.commandDelayMs = 100.0;
    for (auto [skipReadBack, seconds] : {std::pair{0, 0.3}, std::pair{1, 0.2}}) {
        params_.skipReadBack = static_cast<uint8_t>(skipReadBack);
        const double before = Seconds();
        EXPECT_EQ(Run(), ResultRow::ExecutionPass);
        EXPECT_NEAR(Seconds() - before, seconds, 1e-6) << "skipReadBack " << skipReadBack;
    }
}

TEST_F(SeqWriteTest, BuffersThatCannotBeSizedReturnAtOnceWithoutASummary) {
    params_.transferSectors = 2048;   // 1 MiB transfers
    params_.endLba = kStart + 2048 * 2 - 1;
    for (const bool writeBufferReady : {false, true}) {
        SCOPED_TRACE(writeBufferReady ? "no read buffer" : "no write buffer");
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        if (writeBufferReady) {
            ASSERT_TRUE(device_->ResizeWriteBuffer(1 << 20));
        }
        device_test::ScopedNothrowFailures failures;
        device_test::FailNothrowArraysAbove(512 * 1024);
        const uint8_t result = Run();
        EXPECT_EQ(result, writeBufferReady ? ResultRow::AllocateReadBufferFailed : ResultRow::AllocateWriteBufferFailed);
        EXPECT_EQ(Opcodes(0x35), 0);
        EXPECT_FALSE(Contains("Total Write Commands"));
    }
}

TEST_F(SeqWriteTest, NoPassOrALimitReachedAtTheStartEndsNormallyWithoutAWrite) {
    params_.passCount = 0;
    params_.sizeLimitMiB = 1;
    Drive0().ClearCommandLog();
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(Opcodes(0x35), 0);
    EXPECT_EQ(reply_.progressPercent, 100.0);

    reply_ = REPLY_LIST();
    params_.passCount = 1;
    params_.sizeLimitMiB = 0;
    params_.writeLimitMiB = 1;
    reply_.totals.randomWrite.bytes = 1 << 20;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(Opcodes(0x35), 0);
    EXPECT_EQ(device_->WBufLen, 0u);
    EXPECT_EQ(reply_.progressPercent, 100.0);
}

TEST_F(SeqWriteTest, ASizeLimitRepeatsThePassesUntilItIsReached) {
    params_.sizeLimitMiB = 1;
    params_.lbaStampOn = params_.tagOn = params_.timeStampOn = params_.checksumOn = 0;
    params_.recordSteps = 0;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    const uint64_t bytes = reply_.totals.seqWrite.bytes;
    EXPECT_GE(bytes, 1u << 20);
    EXPECT_LT(bytes, (1u << 20) + 10 * 512);
}

TEST_F(SeqWriteTest, ACancelEndsWithUserCancelAndTheSummary) {
    params_.passCount = 1000;
    DriveFault([] { sim::Fault f = Fault("delay"); f.delayMs = 100; return f; }());
    clock_->AlarmAfter(2000, [this] { device_->Abort(); });
    EXPECT_EQ(Run(), ResultRow::UserCancel);
    EXPECT_TRUE(Contains("Total Write Commands"));
    EXPECT_EQ(device_->AbortFlag.load(), 0);
}

// ---- the size of a transfer and of the drive ----

// On 4096-byte sectors a transfer size that is not whole sectors (6 KiB) is rounded up to two
// sectors: every command is whole sectors, and each sector carries its own stamp.
TEST_F(SeqWriteTest, ATransferSizeOfPartSectorsIsRoundedUpToWholeSectors) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 17;
    drive.logicalSectorSize = 4096;
    UseMachine(EngineMachine(drive));
    params_.startLba = 8;
    params_.endLba = 8 + 9;       // 10 sectors: five transfers of 8 KiB
    params_.transferSectors = 0;
    params_.transferKiB = 6;
    const double before = Seconds();
    EXPECT_EQ(CommandRunner::SeqWrite(*device_, drive_, params_, reply_), ResultRow::ExecutionPass)
        << ::testing::PrintToString(Lines());
    EXPECT_LT(Seconds() - before, 10.0) << "no redo";
    ASSERT_EQ(reply_.seqSteps.size(), 5u);
    for (const _ACCESS_STEP& step : reply_.seqSteps) EXPECT_EQ(step.Length, 8192u);
    std::vector<uint8_t> medium(10 * 4096);
    Drive0().ReadSectors(8, 10, medium.data());
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(medium[i * 4096 + 7], 8 + i) << "sector " << i;
}

// A drive whose IDENTIFY gives exactly 250,067,790 sectors is tested as that many: a range up to
// its end is written to its last sector and no further.
TEST_F(SeqWriteTest, ADriveOfTheShort128GBSizeIsTestedToItsOwnEnd) {
    constexpr uint64_t kSectors = 250'067'790;
    sim::DriveConfig drive;
    drive.sectors = kSectors;
    UseMachine(EngineMachine(drive));
    params_.startLba = static_cast<int32_t>(kSectors - 10);
    params_.endLba = static_cast<int32_t>(kSectors + 1000);   // beyond the end: the last LBA
    EXPECT_EQ(CommandRunner::SeqWrite(*device_, drive_, params_, reply_), ResultRow::ExecutionPass)
        << ::testing::PrintToString(Lines());
    ASSERT_EQ(reply_.seqSteps.size(), 3u);
    EXPECT_EQ(reply_.seqSteps[2].Offset + reply_.seqSteps[2].Length, kSectors * 512);
    EXPECT_EQ(Count("Retry Lba"), 0);
}

// ---- a test file ----

TEST_F(SeqWriteTest, ATestFileIsWrittenReadBackAndRemovedAUsersFileIsNeverTouched) {
    params_.testFileName = "Test.tmp";
    params_.testFileKiB = 64;
    params_.startLba = 0;
    params_.endLba = 0;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());
    EXPECT_EQ(reply_.totals.seqWrite.bytes, 64u * 1024);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));

    reply_ = REPLY_LIST();
    const std::string mine(8192, 'm');
    ASSERT_TRUE(WriteBytes("C:\\Mine.bin", mine));
    params_.testFileName = "Mine.bin";
    EXPECT_EQ(Run(), ResultRow::OperationIsNotAllowedInCurrentState);
    EXPECT_EQ(ReadBytes("C:\\Mine.bin"), mine);
}


// ---- the report ----

// A machine on a known clock whose drive takes 8 ms for each write and 4 ms for each read-back,
// so that every figure of the report is fixed.
sim::MachineBuilder TimedMachine() {
    sim::MachineBuilder builder = EngineMachine().TimeZoneBias(0);
    for (auto [opcode, ms] : {std::pair{0x35, 8u}, std::pair{0x25, 4u}}) {
        sim::Fault f = Fault("delay", 0, UINT64_MAX, opcode);
        f.delayMs = ms;
        builder.DiskFault(0, f);
    }
    return builder;
}

TEST_F(SeqWriteTest, GoldenReportsWithAndWithoutReadBack) {
    const std::vector<std::string> writeBlock = {
        "Total Write Commands : 3",
        "  Total Write Failed : 0",
        " Write Error Message : ",
        "  Write Failure Rate : 0.00%",
        "         Retry Count : 0",
        "      SenseKey Retry : 0",
        "            SenseKey : 0xFFFF",
        "       Valid Command :",
        "               Count = 3",
        "                 Max = 8.00 ms",
        "                 Min = 8.00 ms",
        "             Average = 8.00 ms",
        "    Total Write Data :                 2.50 MB",
        "       Transfer Rate :            106666.67 KB/s",
        " Max. Tx. Write Data :                 1.00 MB",
        "  Max. Transfer Rate :            128000.00 KB/s",
        " Min. Tx. Write Data :                 0.50 MB",
        "  Min. Transfer Rate :             64000.00 KB/s",
    };
    const std::vector<std::string> readBackBlock = {
        " Total Read Commands : 3",
        "   Total Read Failed : 0",
        "  Read Error Message : ",
        "Total Compare Failed : 0",
        "   Read Failure Rate : 0.00%",
        "       Valid Command :",
        "               Count = 3",
        "                 Max = 4.00 ms",
        "                 Min = 4.00 ms",
        "             Average = 4.00 ms",
        "     Total Read Data :                 2.50 MB",
        "       Transfer Rate :            213333.33 KB/s",
        "  Max. Tx. Read Data :                 1.00 MB",
        "  Max. Transfer Rate :            256000.00 KB/s",
        "  Min. Tx. Read Data :                 0.50 MB",
        "  Min. Transfer Rate :            128000.00 KB/s",
    };
    const std::vector<std::string> dates = {"          Start Date : 2026-12-12 17:10:00",
                                            "            End Date : 2026-12-12 17:10:00"};
    for (uint8_t skipReadBack : {0, 1}) {
        SCOPED_TRACE(int(skipReadBack));
        UseMachine(TimedMachine());
        clock_->SetUtc(2026, 12, 12, 17, 10, 0, 0);
        reply_ = REPLY_LIST();
        params_.skipReadBack = skipReadBack;
        params_.endLba = kStart + 5119;    // 2.5 MiB in two 1-MiB transfers and 512 KiB
        params_.transferSectors = 2048;
        ASSERT_EQ(Run(), ResultRow::ExecutionPass);
        std::vector<std::string> expected;
        expected.insert(expected.end(), writeBlock.begin(), writeBlock.end());
        if (!skipReadBack) expected.insert(expected.end(), readBackBlock.begin(), readBackBlock.end());
        expected.insert(expected.end(), dates.begin(), dates.end());
        EXPECT_EQ(Report(), expected);
        EXPECT_EQ(reply_.messages.back().Colour, ReplySkyBlue);
    }
}

TEST_F(SeqWriteTest, ACompareFailureDumpsTheReadBufferThenTheWriteBufferAndEndsWith14) {
    // Dumps go to a folder of volume C:, whose every file operation takes a second, so that the
    // names' time stamps show which dump came first.
    sim::Fault slowFiles;
    slowFiles.kind = "file-delay";
    slowFiles.delayMs = 1000;
    UseMachine(EngineMachine().TimeZoneBias(0).VolumeFault('C', slowFiles));
    clock_->SetUtc(2026, 12, 12, 17, 11, 0, 0);
    device_->SaveBufAltDir = "C:\\dumps";
    DriveFault(Fault("corrupt", kStart + 9, kStart + 9));   // the last partial transfer reads back wrong
    // A cancel that comes during the dumps is dropped by the ending.
    clock_->AlarmAfter(500, [this] { device_->Abort(); });
    EXPECT_EQ(Run(), ResultRow::DataCompareError);
    EXPECT_EQ(device_->AbortFlag.load(), 0);

    std::map<std::string, std::string> dumps;   // by name, so in time order within a kind
    for (const auto& entry : std::filesystem::directory_iterator(sim::TheMachine().FindVolume('C')->Folder() / "dumps"))
        dumps[entry.path().filename().string()] = ReadBytes("C:\\dumps\\" + entry.path().filename().string());
    ASSERT_EQ(dumps.size(), 2u);
    const std::string readDump = dumps.begin()->first, writeDump = std::next(dumps.begin())->first;
    ASSERT_EQ(readDump.substr(0, 6), "_RBuf_");
    ASSERT_EQ(writeDump.substr(0, 6), "_WBuf_");
    EXPECT_LT(readDump.substr(6), writeDump.substr(6)) << "the read buffer is dumped first";

    // Both dumps hold the last partial transfer's 1024 bytes: what was written, and what came
    // back with one byte of its second sector changed.
    std::string medium(1024, '\0');
    Drive0().ReadSectors(kStart + 8, 2, reinterpret_cast<uint8_t*>(medium.data()));
    EXPECT_EQ(dumps[writeDump], medium);
    std::string readBack = medium;
    readBack[512 + 256] = static_cast<char>(~readBack[512 + 256]);
    EXPECT_EQ(dumps[readDump], readBack);
    EXPECT_TRUE(Contains("Total Compare Failed : 1"));
}

// An exception of another type than the class library's in the closing phases is not lost: one
// in the hand-over (here out of the command log's closing, on a volume whose file operations take
// time and a clock that throws when they do) leaves the test to its entry point's guard: its line
// and 119, after the summary.
TEST_F(SeqWriteTest, AnOtherExceptionInTheHandOverGives119WithItsLine) {
    sim::Fault slowFiles;
    slowFiles.kind = "file-delay";
    slowFiles.delayMs = 10;
    UseMachine(EngineMachine().VolumeFault('C', slowFiles));
    params_.saveCommandLog = 1;
    params_.commandLogPath = "C:\\seq.log";
    device_->SyncHook = [this](TThreadMethod method) {
        method();
        if (device_->PercentText == "100.0")
            clock_->AlarmAfter(0, [] { throw std::runtime_error("clock failed"); });
    };
    EXPECT_EQ(Run(), ResultRow::ExceptionOccur) << ::testing::PrintToString(Lines());
    EXPECT_TRUE(Contains("Total Write Commands : 3")) << "the summary ran";
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("CommandRunner-SeqWrite Exception Error : ", 0), 0u) << lines.back();
    EXPECT_EQ(reply_.messages.back().Colour, ReplyRed);
}

TEST_F(SeqWriteTest, TwoRunsAddUpTheirTotalsAndTheFixturesMessagesFollowTheSummary) {
    // A first run whose first write fails and is passed over, then a clean one.
    UseMachine(TimedMachine());
    params_.continueOnError = 1;
    DriveFault(DriveError(0x35, kStart, 1));
    ASSERT_EQ(Run(), ResultRow::ExecutionPass);
    const TEST_WRITE_TOTALS first = reply_.totals.seqWrite;
    EXPECT_EQ(first.bytes, 10u * 512 - 2048) << "the failed write's bytes are not counted";
    EXPECT_EQ(first.failedCommands, 1u);

    // The fixture power-cycled the drive meanwhile: its messages follow the dates, its count
    // is reset and its list emptied.
    reply_.messages.clear();
    params_.pollFixtureState = 1;
    reply_.fixtureState = 11;
    reply_.fixtureCount = 3;
    reply_.fixtureMessages.push_back({"Fixture : power cycled", ReplyYellow});
    ASSERT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.totals.seqWrite.bytes, first.bytes + 10 * 512);
    EXPECT_EQ(reply_.totals.seqWrite.failedCommands, 1u);
    EXPECT_GT(reply_.totals.seqWrite.seconds, first.seconds);
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("            End Date : ", 0), 0u);
    EXPECT_EQ(lines.back(), "Fixture : power cycled");
    EXPECT_EQ(reply_.fixtureCount, 0);
    EXPECT_TRUE(reply_.fixtureMessages.empty());

    // Without accumulateTotals the rates change, the counts do not.
    const TEST_WRITE_TOTALS before = reply_.totals.seqWrite;
    params_.accumulateTotals = 0;
    reply_.totals.seqWrite.writeRateKBps = -1.0;
    ASSERT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.totals.seqWrite.bytes, before.bytes);
    EXPECT_EQ(reply_.totals.seqWrite.seconds, before.seconds);
    EXPECT_NE(reply_.totals.seqWrite.writeRateKBps, -1.0);
}

// ---- behaviours of the transfers ----

// A size limit and the write-data limit end the test when reached exactly, the data limit
// between two transfers: three transfers of 512 KiB and a limit of 1 MiB write two.
TEST_F(SeqWriteTest, ASizeLimitOrWriteLimitReachedExactlyEndsTheTestBetweenTransfers) {
    params_.transferSectors = 1024;
    params_.endLba = kStart + 3 * 1024 - 1;
    params_.lbaStampOn = params_.tagOn = params_.timeStampOn = params_.checksumOn = 0;
    for (const bool sizeLimit : {true, false}) {
        SCOPED_TRACE(sizeLimit ? "size limit" : "write limit");
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        params_.sizeLimitMiB = sizeLimit ? 1 : 0;
        params_.writeLimitMiB = sizeLimit ? 0 : 1;
        EXPECT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());
        EXPECT_EQ(Opcodes(0x35), 2);
        EXPECT_EQ(reply_.progressPercent, 100.0);
    }
}

// A read-back whose seek fails is a failed command: 17, also when continueOnError passes it over.
TEST_F(SeqWriteTest, AFailedReadBackSeekGives17EvenWhenPassedOver) {
    params_.continueOnError = 1;
    UseMachine(EngineMachine().DiskFault(0, [] { sim::Fault f = Fault("delay", 0, UINT64_MAX, 0x35); f.delayMs = 100; return f; }()));
    // During the first write, a seek fault on its offset: the read-back's seek meets it.
    clock_->AlarmAfter(50, [] {
        sim::Fault seek = ByteFault("seek-error", kStart * 512);
        seek.error = 25;
        seek.remaining = 1;
        DiskFault(seek);
    });
    EXPECT_EQ(Run(), ResultRow::DriveSeekFailed) << ::testing::PrintToString(Lines());
    EXPECT_TRUE(Has("Seek Error - Lba : 0x100 , "));
    EXPECT_EQ(Opcodes(0x35), 3) << "the test went on";
    EXPECT_TRUE(Contains("   Total Read Failed : 1"));
}

// Every ending on a failure flushes before it leaves the transfers.
TEST_F(SeqWriteTest, EveryFailureEndingFlushes) {
    params_.flushWithAtaCommand = 1;
    struct Case {
        const char* name;
        sim::Fault fault;
        uint8_t result;
        int flushes;   // after each write that passed, then the ending's
    };
    const Case cases[] = {
        {"failed read-back", DriveError(0x25, kStart), ResultRow::ReadFileCommandFailed, 2},
        {"compare failure", Fault("corrupt", kStart + 4, kStart + 4), ResultRow::DataCompareError, 3},
        {"failed last partial write", DriveError(0x35, kStart + 8), ResultRow::WriteFileCommandFailed, 3},
        {"write failure after three redos", DriveError(0x35, kStart), ResultRow::WriteFileCommandFailed, 4},
    };
    device_->SaveBufAltDir = "C:\\dumps";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        DriveFault(c.fault);
        EXPECT_EQ(Run(), c.result) << ::testing::PrintToString(Lines());
        EXPECT_EQ(Opcodes(0xE7), c.flushes);
    }
}

// The stamps reach the medium: the pass-through write is given no fill flag (its own fill would
// overwrite them), and without a fill the buffer starts as zeros, whatever an earlier test left.
TEST_F(SeqWriteTest, TheMediumHoldsTheStampsOverZerosOrTheFill) {
    struct Case {
        const char* name;
        uint8_t passThrough, fillRandomSector, fillRandomWords;
        bool zeros;   // bytes 26..509 of every sector are zero
    };
    const Case cases[] = {
        {"pass-through with a random sector", 1, 1, 0, false},
        {"file route without a fill", 0, 0, 0, true},
        {"pass-through without a fill", 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        params_.usePassThrough = c.passThrough;
        params_.fillRandomSector = c.fillRandomSector;
        params_.fillRandomWords = c.fillRandomWords;
        // What an earlier test left in the write buffer.
        ASSERT_TRUE(device_->ResizeWriteBuffer(4096));
        std::memset(device_->WBuf, 0xEE, device_->WBufSize);
        ASSERT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());
        std::vector<uint8_t> medium(10 * 512);
        Drive0().ReadSectors(kStart, 10, medium.data());
        for (uint32_t i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const uint8_t* sector = &medium[i * 512];
            EXPECT_EQ(sector[6], 0x01);
            EXPECT_EQ(sector[7], i);
            EXPECT_EQ(sector[8], 0x12) << "the tag";
            uint16_t sum = 0;
            for (uint32_t w = 0; w < 255; ++w) sum = static_cast<uint16_t>(sum + (sector[2 * w] | sector[2 * w + 1] << 8));
            EXPECT_EQ(sector[510] | sector[511] << 8, sum);
            if (c.zeros) {
                EXPECT_EQ(std::vector<uint8_t>(sector + 26, sector + 510), std::vector<uint8_t>(484, 0));
            }
        }
    }
}

// A cancel during a transfer ends the test before the next one: that transfer is written and
// read back, no other.
TEST_F(SeqWriteTest, ACancelDuringATransferEndsTheTestBeforeTheNext) {
    UseMachine(EngineMachine().DiskFault(0, [] { sim::Fault f = Fault("delay", 0, UINT64_MAX, 0x35); f.delayMs = 100; return f; }()));
    clock_->AlarmAfter(50, [this] { device_->Abort(); });
    EXPECT_EQ(Run(), ResultRow::UserCancel) << ::testing::PrintToString(Lines());
    EXPECT_EQ(Opcodes(0x35), 1);
    EXPECT_EQ(Opcodes(0x25), 1);
    EXPECT_EQ(reply_.seqSteps.size(), 1u);
    EXPECT_TRUE(Contains("Total Write Commands : 1"));
}

// A mismatch passed over by continueOnError still counts its read-back's bytes.
TEST_F(SeqWriteTest, APassedOverMismatchCountsItsReadBackBytes) {
    UseMachine(TimedMachine());
    device_->SaveBufAltDir = "C:\\dumps";
    params_.continueOnError = 1;
    params_.endLba = kStart + 5119;    // 2.5 MiB in two 1-MiB transfers and 512 KiB
    params_.transferSectors = 2048;
    DriveFault(Fault("corrupt", kStart + 5, kStart + 5));
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());
    EXPECT_TRUE(Contains("Total Compare Failed : 1"));
    EXPECT_TRUE(Has("     Total Read Data :                 2.50 MB")) << ::testing::PrintToString(Lines());
}

// The percent after each transfer: the whole transfers by their index in the sweep, the last
// partial one 100, the normal end "100.0"; with a size limit the bytes done of it.
TEST_F(SeqWriteTest, ThePercentAfterEachTransfer) {
    for (const int32_t sizeLimitMiB : {0, 1}) {
        SCOPED_TRACE(sizeLimitMiB);
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        params_.sizeLimitMiB = sizeLimitMiB;
        params_.transferSectors = sizeLimitMiB ? 512 : 4;     // 256 KiB of a 1 MiB limit
        params_.endLba = sizeLimitMiB ? kStart + 1279 : kStart + 9;
        std::vector<std::string> percents;
        device_->PercentText = "";
        device_->SyncHook = [&](TThreadMethod method) {
            method();
            const std::string text = device_->PercentText.c_str();
            if (!text.empty() && (percents.empty() || percents.back() != text)) percents.push_back(text);
        };
        EXPECT_EQ(Run(), ResultRow::ExecutionPass);
        device_->SyncHook = nullptr;
        // With the size limit: two whole transfers and the last partial one (of 128 KiB, which
        // shows 100 as always), then the pass again until a transfer reaches the limit (the
        // percent is not capped).
        const std::vector<std::string> expected =
            sizeLimitMiB ? std::vector<std::string>{"25.00", "50.00", "100.00", "87.50", "112.50", "100.0"}
                         : std::vector<std::string>{"0.00", "33.33", "100.00", "100.0"};
        EXPECT_EQ(percents, expected);
    }
}

// The time limit is up only once the pass's time is beyond it: at exactly the limit the next
// transfer still runs.
TEST_F(SeqWriteTest, TheTimeLimitIsUpOnlyBeyondItsSeconds) {
    params_.endLba = kStart + 11;       // three whole transfers
    params_.skipReadBack = 1;
    params_.timeLimitSeconds = 1;
    UseMachine(EngineMachine().DiskFault(0, [] { sim::Fault f = Fault("delay", 0, UINT64_MAX, 0x35); f.delayMs = 500; return f; }()));
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(Opcodes(0x35), 3) << "at 1.0 s the third transfer still runs, at 1.5 s the time is up";
}

// The command log: a line per write (the read-backs have none), with the command's LBA, its
// requested and written length in sectors, its first and last eight bytes and its time.
TEST_F(SeqWriteTest, TheCommandLogHasALinePerWrite) {
    params_.saveCommandLog = 1;
    params_.commandLogPath = "C:\\seq.log";
    ASSERT_EQ(Run(), ResultRow::ExecutionPass);
    const std::string log = ReadBytes("C:\\seq.log");
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = log.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(log.substr(from, end - from));
    ASSERT_EQ(lines.size(), 3u) << log;
    ASSERT_EQ(reply_.seqSteps.size(), 3u);
    const char* heads[] = {"100 , 4 , 4 , 00 00 00 00 00 00 01 00  , ", "104 , 4 , 4 , 00 00 00 00 00 00 01 04  , ",
                           "108 , 2 , 2 , 00 00 00 00 00 00 01 08  , "};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].rfind(heads[i], 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - 16), " , " + std::string(reply_.seqSteps[i].Time, 13));
    }
}

// A pass-through write of the last partial transfer that fails ends the test with its route's
// row, without a redo.
TEST_F(SeqWriteTest, AFailedPassThroughWriteOfTheLastPartialTransferEndsWithTheRoutesRow) {
    params_.usePassThrough = 1;
    DriveFault(Fault("ata-error", kStart + 8, kStart + 8, 0xCA));
    const uint8_t result = Run();
    EXPECT_NE(result, ResultRow::ExecutionPass);
    EXPECT_NE(result, ResultRow::WriteFileCommandFailed);
    EXPECT_TRUE(Has("WriteFileATA Error - Lba : 0x108")) << ::testing::PrintToString(Lines());
    EXPECT_EQ(Count("Retry Lba"), 0);
    EXPECT_EQ(Opcodes(0xCA), 3);
}

// The sense-request repeats count again from 0 for every failed command: the summary shows the
// latest command's.
TEST_F(SeqWriteTest, TheSenseRetryCountStartsAgainForEachCommand) {
    sim::DriveConfig drive;
    drive.vendor = sim::BrambleVendor();
    drive.vendor.senseWord = 0x0000;
    UseMachine(EngineMachine(drive));
    drive_.route.osVersion = 11;
    params_.senseRetry = 1;
    DriveFault(DriveError(0x35, kStart, 1));
    DriveFault(DriveError(0x35, kStart + 4, 1));
    sim::Fault senseFails = Fault("ata-error");
    senseFails.vuRequest = 0x1A00;
    senseFails.remaining = 1;                  // the first command's first sense request
    DriveFault(senseFails);
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());
    EXPECT_EQ(Count("Request Sense Key Retry Seq. = 1"), 1) << ::testing::PrintToString(Lines());
    EXPECT_EQ(Count("Retry Lba: "), 2);
    EXPECT_TRUE(Has("      SenseKey Retry : 0"));
}

}  // namespace
}  // namespace engine_test
