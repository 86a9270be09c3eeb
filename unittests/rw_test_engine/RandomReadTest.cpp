// The random read test on the simulated machine: the diagnostic scan's random loop, its failures
// and set-up edge cases, the replay of recorded write extents with its checks, and the recovery of
// a failed replayed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/vcl/MessageLoop.h"
#include "unittests/support/PumpUntil.h"
#include "rw_test_engine/DiskAccess.h"
#include "platform/sim/VendorChannel.h"
#include "rw_test_engine/SectorStamp.h"

namespace engine_test {
namespace {

sim::Fault DriveFault(const char* kind, uint64_t lbaFirst = 0, uint64_t lbaLast = UINT64_MAX) {
    sim::Fault f;
    f.kind = kind;
    f.lbaFirst = lbaFirst;
    f.lbaLast = lbaLast;
    return f;
}

sim::Fault Delay(uint32_t ms) {
    sim::Fault f = DriveFault("delay");
    f.delayMs = ms;
    return f;
}

class RandomReadTest : public EngineTest {
protected:
    RandomReadTest() {
        params_.testKind = TestKind::RandomRead;
        params_.transferKiB = 64;
        params_.commandsPerPass = 10;
        params_.passCount = 1;
    }
    void SetUp() override { handles_ = win32::testing::OpenHandleCount(); }
    void TearDown() override { EXPECT_EQ(win32::testing::OpenHandleCount(), handles_) << "handles left open"; }

    uint8_t Run() { return CommandRunner::RadnomRead(*device_, drive_, params_, reply_); }

    sim::AtaDrive& Drive(int number = 0) { return (*machine_)->FindDisk(number)->Drive(); }
    // Data-in and data-out commands the drive has seen.
    size_t DriveCommands(sim::DataDir dir) {
        size_t n = 0;
        for (const sim::CommandLogEntry& e : Drive().CommandLog()) n += e.dir == dir;
        return n;
    }
    // The lines of the test body: after the entry point's last white "  " line.
    std::vector<std::string> BodyLines() const {
        std::vector<std::string> texts = Texts(reply_.messages);
        for (size_t i = texts.size(); i-- > 0;)
            if (texts[i] == "  ") return std::vector<std::string>(texts.begin() + i + 1, texts.end());
        return texts;
    }
    // The body's red lines that start with `head`.
    size_t RedsStarting(const std::string& head) const {
        size_t start = 0;
        for (size_t i = reply_.messages.size(); i-- > 0;)
            if (reply_.messages[i].Text == "  ") {
                start = i + 1;
                break;
            }
        size_t n = 0;
        for (size_t i = start; i < reply_.messages.size(); ++i)
            n += reply_.messages[i].Colour == ReplyRed && std::string(reply_.messages[i].Text.c_str()).rfind(head, 0) == 0;
        return n;
    }
    bool HasLine(const std::string& text) const {
        for (const _MESSAGE_REPLY& m : reply_.messages)
            if (text == m.Text.c_str()) return true;
        return false;
    }
    // The summary's first line ("Total Read Commands : n"), or -1 without a summary.
    int64_t SummaryCommands() const {
        for (const _MESSAGE_REPLY& m : reply_.messages) {
            const std::string t = m.Text.c_str();
            if (t.rfind("Total Read Commands : ", 0) == 0) return std::stoll(t.substr(22));
        }
        return -1;
    }

    // The first LBAs and byte counts of the drive's reads (IDENTIFY left out).
    struct DriveRead {
        uint64_t lba;
        uint32_t bytes;
    };
    std::vector<DriveRead> DriveReads() {
        std::vector<DriveRead> out;
        for (const sim::CommandLogEntry& e : Drive().CommandLog())
            if (e.dir == sim::DataDir::In && e.current.command != 0xEC)
                out.push_back({sim::ata::LbaOf(e.current, e.previous, e.is48), e.dataBytes});
        return out;
    }

    PARAM_LIST params_;
    size_t handles_ = 0;
};

// ---- the diagnostic scan ----

TEST_F(RandomReadTest, DiagnosticScanOnAOneTebibyteBrandDriveReadsForSixtySeconds) {
    sim::DriveConfig drive;
    drive.sectors = 1ull << 31;   // 1 TiB, sparse
    drive.vendor = sim::BrambleVendor();
    UseMachine(EngineMachine(drive).DiskFault(0, Delay(70)));
    _HARD_DRIVE record;
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    record.BusType = "SATA";
    PARAM_LIST params = ReadScanPreset(nullptr, nullptr);
    int done = 0;
    reply_.onDone = [&] { ++done; };
    const int64_t start = clock_->Counter();
    new DiskAccess(&record, device_.get(), &params, &reply_);
    // The main thread serves the test's progress without idling, so that only the drive moves the
    // virtual clock.
    test_support::PumpPendingUntil([&] { return done != 0; }, 60);
    ASSERT_EQ(done, 1);

    EXPECT_EQ(reply_.result, ResultRow::ExecutionPass);
    // 70 ms a command: the 858th passes 60 s; the batch of 300 runs three times, the third cut short.
    EXPECT_EQ(DriveCommands(sim::DataDir::In), 1u + 858u) << "IDENTIFY, then the reads";
    EXPECT_EQ(DriveCommands(sim::DataDir::Out), 0u);
    EXPECT_NEAR(Seconds() - static_cast<double>(start) / sim::kCounterFrequency, 60.13, 1e-6) << "IDENTIFY and 858 reads";
    EXPECT_EQ(reply_.progressPercent, 100.0);
    const std::vector<std::string> lines = BodyLines();
    const std::vector<std::string> expected = {
        "Total Read Commands : 858",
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
        "              Count = 858",
        "                Max = 70.00 ms",
        "                Min = 70.00 ms",
        "            Average = 70.00 ms",
        "    Total Read Data :               429.00 MB",
        "      Transfer Rate :              7314.29 KB/s",
        " Max. Tx. Read Data :                 0.50 MB",
        " Max. Transfer Rate :              7314.29 KB/s",
        " Min. Tx. Read Data :                 0.50 MB",
        " Min. Transfer Rate :              7314.29 KB/s",
        "    ReadBuffer Size : 524288 Bytes",
    };
    ASSERT_EQ(lines.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines[expected.size()].rfind("         Start Date : ", 0), 0u);
    EXPECT_EQ(lines[expected.size() + 1].rfind("           End Date : ", 0), 0u);
    EXPECT_NEAR(reply_.totals.randomRead.rateKBps, 512 / 0.07, 1e-6);
    EXPECT_EQ(reply_.totals.randomRead.bytes, 0u) << "the scan does not accumulate totals";
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- failed reads: one table, each case without and with continueOnError ----

struct FaultCase {
    const char* name;
    sim::Fault fault;
    uint8_t passThrough;
    uint8_t row;             // the test's result without continueOnError (one command)
    uint8_t rowContinuing;   // with it (every command fails and is counted)
    const char* head;        // the start of the command's red line
};

TEST_F(RandomReadTest, FailedReadsGiveTheirLinesAndRows) {
    sim::Fault seek;
    seek.kind = "seek-error";
    const std::string ioError = "ReadFile Error - Lba : 0x";
    // 40 "IOCTL_ATA_PASS_THROUGH_DIRECT - ATA Command Failed", 39 "... - DeviceIoControl Failed".
    // Every fault covers the test's range, LBAs 0 to 1023, and nothing else (IDENTIFY passes).
    const FaultCase cases[] = {
        {"read error range", DriveFault("ata-error", 0, 1023), 0, 12, 1, ioError.c_str()},
        {"no data", DriveFault("no-data", 0, 1023), 0, 12, 1, "ReadFile Data Length Error - Lba : 0x"},
        {"seek failure", seek, 0, 17, 17, "Seek Error - Lba : 0x"},
        {"pass-through read error", DriveFault("ata-error", 0, 1023), 1, 40,
         40, "ReadFileATA Error - Lba : 0x"},
        {"timeout", DriveFault("timeout", 0, 1023), 0, 12, 1, ioError.c_str()},
        {"pass-through timeout", DriveFault("timeout", 0, 1023), 1, 39,
         39, "ReadFileATA Error - Lba : 0x"},
    };
    for (const FaultCase& c : cases) {
        for (uint8_t continueOnError : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (continueOnError ? ", continuing" : ""));
            UseMachine(EngineMachine().DiskFault(0, c.fault));
            reply_ = REPLY_LIST();
            params_.startLba = 0;
            params_.endLba = 1023;
            params_.usePassThrough = c.passThrough;
            params_.continueOnError = continueOnError;
            const uint8_t result = Run();
            EXPECT_EQ(result, continueOnError ? c.rowContinuing : c.row);
            const int64_t commands = continueOnError ? params_.commandsPerPass : 1;
            EXPECT_EQ(SummaryCommands(), commands);
            EXPECT_TRUE(HasLine("       Total Failed : " + std::to_string(commands)));
            EXPECT_EQ(RedsStarting(c.head), static_cast<size_t>(commands));
            EXPECT_EQ(reply_.progressPercent, continueOnError ? 100.0 : 0.0);
        }
    }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTimeA = "1212163000001";
constexpr const char* kTimeB = "1212163000002";

// The replay: stamped extents written straight onto the drive, as a random write test with every
// stamp on leaves them, and their recorded steps.
class RandomReplayTest : public RandomReadTest {
protected:
    RandomReplayTest() {
        UseMachine(EngineMachine().TimeZoneBias(0));
        params_.replaySteps = 1;
        params_.replayFraction = 1.0;
        params_.checksumOn = 1;
        params_.verifyLba = 1;
        params_.verifyTimeStamp = 1;
        InitializeCriticalSection(&lock_);
        params_.dumpLock = &lock_;
        params_.fixtureLock = &lock_;
    }
    ~RandomReplayTest() override {
        DeleteCriticalSection(&lock_);
        for (const fs::path& f : Dumps()) fs::remove(f);
    }
    // Writes `sectors` stamped sectors at `lba` with the write time `stamped` and records the step
    // with the time `recorded` (the same unless a test wants a stale extent).
    void WriteStep(uint64_t lba, uint32_t sectors, const char* stamped, const char* recorded = nullptr) {
        std::vector<uint8_t> data(sectors * 512, 0xA5);
        StampSectors(data.data(), static_cast<uint32_t>(data.size()), 512, lba,
                     StampLayout::FromSwitches(1, 0, 1, 1, 0), stamped);
        Drive().WriteSectors(lba, sectors, data.data());
        _ACCESS_STEP current;
        RecordAccessStep(reply_.randomSteps, current, lba * 512, static_cast<uint32_t>(data.size()),
                         recorded ? recorded : stamped);
    }
    // Changes one byte of sector `lba` on the medium.
    void Spoil(uint64_t lba, uint32_t byte) {
        uint8_t sector[512];
        Drive().ReadSectors(lba, 1, sector);
        sector[byte] ^= 0xFF;
        Drive().WriteSectors(lba, 1, sector);
    }
    // Dump files of the read buffer beside the program, made on this test's date.
    // The read buffer dumps beside the test program whose names begin with `head`. The tests of
    // this program run at once in separate processes and share that folder, so each test that
    // makes dumps names them by a time of its own and never counts or removes another's: the
    // fixture's clock starts at 16:45 on 12 December; the test that makes dumps runs on 9 December.
    static std::vector<fs::path> Dumps(const std::string& head = "_RBuf_202612121645") {
        std::vector<fs::path> out;
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(head, 0) == 0) out.push_back(entry.path());
        return out;
    }
    void SetUp() override {
        RandomReadTest::SetUp();
        clock_->SetUtc(2026, 12, 12, 16, 45, 0, 0);
        for (const fs::path& f : Dumps()) fs::remove(f);
    }

    CRITICAL_SECTION lock_;
};

TEST_F(RandomReplayTest, OverlappingExtentsPassEveryCheckOneCommandPerStepLoggedWithTheWriteTime) {
    WriteStep(100, 16, kTimeA);
    WriteStep(108, 16, kTimeB);   // rewrites the last 8 sectors of the first extent later
    WriteStep(300, 1, kTimeB);
    params_.saveCommandLog = 1;
    params_.commandLogPath = "C:\\replay.log";
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(DriveCommands(sim::DataDir::In), 1u + 3u) << "IDENTIFY and one read per step";
    EXPECT_EQ(DriveCommands(sim::DataDir::Out), 0u);
    EXPECT_TRUE(HasLine("Total Read Commands : 3"));
    EXPECT_TRUE(HasLine("   Check Time Error : 0"));
    EXPECT_EQ(reply_.progressPercent, 100.0);
    EXPECT_EQ(reply_.currentLba, 300u);
    EXPECT_TRUE(HasLine("    ReadBuffer Size : 512 Bytes")) << "the last step's length";

    const std::string log = ReadBytes("C:\\replay.log");
    const std::string first = "64 , 10 , 10 , 00 00 00 00 00 00 00 64  , ";
    EXPECT_EQ(log.rfind(first, 0), 0u) << log;
    const size_t end = log.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(log.substr(end - 16, 16), std::string(" , ") + kTimeA) << "the write time of the extent";
    EXPECT_NE(log.find(std::string("12C , 1 , 1 , 00 00 00 00 00 00 01 2C  , ")), std::string::npos) << log;
}

TEST_F(RandomReplayTest, AFractionOfTheStepsAndAnEmptyList) {
    for (uint64_t lba : {10, 20, 30, 40, 50}) WriteStep(lba, 1, kTimeA);
    params_.replayFraction = 0.5;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(DriveCommands(sim::DataDir::In), 1u + 2u);
    EXPECT_EQ(reply_.currentLba, 20u);

    reply_ = REPLY_LIST();
    EXPECT_EQ(Run(), ResultRow::AccessHistoryIsEmpty);
    EXPECT_EQ(SummaryCommands(), -1) << "no summary";
    EXPECT_TRUE(BodyLines().empty());
}

struct CheckCase {
    const char* name;
    uint8_t row;
    const char* line;
    const char* counter;   // the summary's counter line with continueOnError
};

TEST_F(RandomReplayTest, FailedChecksEndWithTheirLineAndADumpOrAreCounted) {
    const CheckCase cases[] = {
        {"checksum", ResultRow::ChecksumError, "CheckSum Compare Error - Lba = 0x65 (Start Lba = 0x64)",
         "     Checksum Error : 1"},
        {"address", ResultRow::LbaError, "Check Lba Error - Lba = 0x65 (Start Lba = 0x64)", "    Check Lba Error : 1"},
        {"time", ResultRow::TimeStampError,
         "Check Time Stamp Error - Lba = 0x64 , Time[Write - Read] = [1212163000002 - 1212163000001] (Start Lba = 0x64)",
         "   Check Time Error : 4"},
    };
    clock_->SetUtc(2026, 12, 9, 16, 45, 0, 0);
    const std::string ownDumps = "_RBuf_20261209";
    for (const CheckCase& c : cases) {
        for (uint8_t continueOnError : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (continueOnError ? ", continuing" : ""));
            for (const fs::path& f : Dumps(ownDumps)) fs::remove(f);
            reply_ = REPLY_LIST();
            params_.continueOnError = continueOnError;
            const std::string name = c.name;
            if (name == "time") {
                WriteStep(100, 4, kTimeA, kTimeB);   // a stale extent: the sectors hold an older write
            } else {
                WriteStep(100, 4, kTimeA);
                if (name == "checksum") Spoil(101, 40);
                if (name == "address") {
                    // Sector 101 holds sector 102's stamp: a misplaced sector with a valid checksum.
                    uint8_t sector[512];
                    Drive().ReadSectors(102, 1, sector);
                    Drive().WriteSectors(101, 1, sector);
                }
            }
            const uint8_t result = Run();
            if (!continueOnError) {
                EXPECT_EQ(result, c.row);
                EXPECT_EQ(RedsStarting(c.line), 1u);
                EXPECT_TRUE(HasLine(c.line));
                EXPECT_EQ(Dumps(ownDumps).size(), 1u) << "one read buffer dump";
                EXPECT_NE(reply_.progressPercent, 100.0);
            } else {
                EXPECT_EQ(result, ResultRow::ExecutionPass);
                EXPECT_TRUE(HasLine(c.counter));
                EXPECT_EQ(RedsStarting(""), 0u);
                EXPECT_TRUE(Dumps(ownDumps).empty());
            }
            EXPECT_EQ(SummaryCommands(), 1);
        }
    }
    for (const fs::path& f : Dumps(ownDumps)) fs::remove(f);
}

// ---- recovery of a failed replayed read ----

sim::Fault RawReadError(uint32_t error, int64_t remaining = -1) {
    sim::Fault f;
    f.kind = "route";
    f.route = "raw";
    f.error = error;
    f.lbaFirst = 100;
    f.lbaLast = 100;
    f.remaining = remaining;
    return f;
}

TEST_F(RandomReplayTest, AReadErrorIsRedoneAfterTenSecondsAndTheFourthFailureEnds) {
    UseMachine(EngineMachine().TimeZoneBias(0).DiskFault(0, RawReadError(23, 1)));
    WriteStep(100, 16, kTimeA);
    int64_t start = clock_->Counter();
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_NEAR(Seconds() - double(start) / sim::kCounterFrequency, 10.0, 0.01);
    std::vector<std::string> lines = BodyLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("ReadFile Error - Lba : 0x64 , Error Code : <23>", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Delay 10 Sec.");
    EXPECT_EQ(lines[2], "Retry Lba: 0x64 , Len: 0x10 (Sectors)");
    EXPECT_TRUE(HasLine("Total Read Commands : 2"));
    EXPECT_TRUE(HasLine("        Retry Count : 1"));

    UseMachine(EngineMachine().TimeZoneBias(0).DiskFault(0, RawReadError(23)));
    reply_ = REPLY_LIST();
    WriteStep(100, 16, kTimeA);
    start = clock_->Counter();
    EXPECT_EQ(Run(), ResultRow::ReadFileCommandFailed);
    EXPECT_NEAR(Seconds() - double(start) / sim::kCounterFrequency, 30.0, 0.01);
    EXPECT_TRUE(HasLine("Total Read Commands : 4"));
    EXPECT_TRUE(HasLine("       Total Failed : 4"));
    EXPECT_TRUE(HasLine("        Retry Count : 3"));
}

TEST_F(RandomReplayTest, ATimeoutEndsAtOnceAndAPowerCyclingFixtureEndsWithoutARedo) {
    UseMachine(EngineMachine().TimeZoneBias(0).DiskFault(0, RawReadError(1460)));
    WriteStep(100, 16, kTimeA);
    EXPECT_EQ(Run(), ResultRow::ReadFileCommandTimeoutFailed);
    EXPECT_FALSE(HasLine("Delay 10 Sec."));

    UseMachine(EngineMachine().TimeZoneBias(0).DiskFault(0, RawReadError(23)));
    reply_ = REPLY_LIST();
    WriteStep(100, 16, kTimeA);
    params_.pollFixtureState = 1;
    reply_.fixtureState = 22;
    reply_.fixtureMessages.push_back({"fixture: power cycled", ReplyWhite});
    const int64_t start = clock_->Counter();
    // The fixture's power cycle turns the failure into a pass in the pass check.
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(Seconds() - double(start) / sim::kCounterFrequency, 0.0) << "no wait, no redo";
    EXPECT_TRUE(HasLine("Total Read Commands : 1"));
    EXPECT_EQ(Texts(reply_.messages).back(), "fixture: power cycled");
    params_.pollFixtureState = 0;
}

// A redo's 10 s count against the time limit: the replay ends on time.
TEST_F(RandomReplayTest, ATimeLimitedReplayWithARedoEndsOnTime) {
    sim::Fault slow = Delay(100);
    slow.lbaFirst = 100;
    slow.lbaLast = 100;
    UseMachine(EngineMachine().TimeZoneBias(0).DiskFault(0, RawReadError(23, 1)).DiskFault(0, slow));
    WriteStep(100, 16, kTimeA);
    params_.timeLimitSeconds = 30;
    const int64_t start = clock_->Counter();
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    const double seconds = Seconds() - double(start) / sim::kCounterFrequency;
    EXPECT_NEAR(seconds, 30.0, 0.15);
    EXPECT_TRUE(HasLine("        Retry Count : 1"));
    // The failed read, 10 s of redo wait, then 100 ms a read until 30 s have passed.
    EXPECT_NEAR(static_cast<double>(SummaryCommands()), 201.0, 1.0);
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- set-up ----

TEST_F(RandomReadTest, StartAndEndSwappedReadInsideTheRange) {
    params_.startLba = 1000;
    params_.endLba = 10;
    params_.transferKiB = 1;
    params_.commandsPerPass = 50;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    const std::vector<DriveRead> reads = DriveReads();
    ASSERT_EQ(reads.size(), 50u);
    for (const DriveRead& r : reads) {
        EXPECT_GE(r.lba, 10u);
        EXPECT_LE(r.lba + r.bytes / 512, 1001u);
    }
}

struct RefusalCase {
    const char* name;
    int32_t startLba, endLba, transferKiB;
    uint8_t randomLength;
    int32_t maxRandomSectors;
    uint8_t row;
};

TEST_F(RandomReadTest, RangesThatCannotBeReadEndAtOnceWithoutASummary) {
    const RefusalCase cases[] = {
        // Start and end are put in order first, so the end lies beyond the start here.
        {"start beyond the last LBA", static_cast<int32_t>(kDriveSectors), static_cast<int32_t>(kDriveSectors) + 8, 64,
         0, 0, ResultRow::LbaError},
        {"start on the last LBA, no room for a transfer", static_cast<int32_t>(kDriveSectors - 1),
         static_cast<int32_t>(kDriveSectors - 1), 64, 0, 0, ResultRow::ValueOutOfRange},
        {"a range of one sector", 100, 100, 64, 0, 0, ResultRow::ValueOutOfRange},
        {"a transfer of 0", 0, 0, 0, 0, 0, ResultRow::ValueOutOfRange},
        {"a negative longest random length", 0, 0, 64, 1, -1, ResultRow::ValueOutOfRange},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        reply_ = REPLY_LIST();
        Drive().ClearCommandLog();
        params_.startLba = c.startLba;
        params_.endLba = c.endLba;
        params_.transferKiB = c.transferKiB;
        params_.randomLength = c.randomLength;
        params_.maxRandomSectors = c.maxRandomSectors;
        EXPECT_EQ(Run(), c.row);
        EXPECT_TRUE(BodyLines().empty()) << "no line, no summary";
        EXPECT_TRUE(DriveReads().empty());
    }
}

TEST_F(RandomReadTest, FourKibibyteSectorsReadWholeSectors) {
    sim::DriveConfig drive;
    drive.sectors = kDriveSectors / 8;
    drive.logicalSectorSize = 4096;
    UseMachine(EngineMachine(drive));
    params_.transferSectors = 16;
    params_.commandsPerPass = 20;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    for (const DriveRead& r : DriveReads()) EXPECT_EQ(r.bytes, 65536u);
    EXPECT_TRUE(HasLine("    ReadBuffer Size : 65536 Bytes"));

    reply_ = REPLY_LIST();
    Drive().ClearCommandLog();
    params_.randomLength = 1;
    params_.maxRandomSectors = 20;   // 512-byte units: drawn lengths rounded up to whole sectors of 4096
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    const std::vector<DriveRead> reads = DriveReads();
    ASSERT_EQ(reads.size(), 20u);
    for (const DriveRead& r : reads) {
        EXPECT_EQ(r.bytes % 4096, 0u);
        EXPECT_LE(r.bytes, 12288u);
    }
    EXPECT_TRUE(HasLine("       Total Failed : 0"));
}

TEST_F(RandomReadTest, DrivesBeyondTwoToTheThirtyTwoSectorsAreReadAllOver) {
    sim::DriveConfig drive;
    drive.sectors = 1ull << 33;   // 4 TiB, sparse
    UseMachine(EngineMachine(drive));
    params_.transferKiB = 512;
    params_.commandsPerPass = 40;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    uint64_t highest = 0;
    for (const DriveRead& r : DriveReads()) {
        highest = std::max(highest, r.lba);
        EXPECT_LE(r.lba + 1024, 1ull << 33);
    }
    EXPECT_GT(highest, 1ull << 32);
}

TEST_F(RandomReadTest, ACancelEndsWithUserCancelAndASummaryWithoutTheFullPercent) {
    UseMachine(EngineMachine().DiskFault(0, Delay(100)));
    params_.commandsPerPass = 300;
    clock_->AlarmAfter(550, [this] { device_->Abort(); });
    EXPECT_EQ(Run(), ResultRow::UserCancel);
    const int64_t commands = SummaryCommands();
    EXPECT_GE(commands, 4);
    EXPECT_LE(commands, 5);
    EXPECT_NE(device_->PercentText, "100.0");
    EXPECT_LT(reply_.progressPercent, 100.0);
    EXPECT_EQ(device_->AbortFlag, 0);
}

TEST_F(RandomReadTest, CommandLogPaths) {
    params_.saveCommandLog = 1;
    params_.commandLogPath = "C:\\missing\\random.log";
    EXPECT_EQ(Run(), ResultRow::UnableToSaveFile);
    EXPECT_TRUE(BodyLines().empty()) << "no line, no summary";
    EXPECT_TRUE(DriveReads().empty());

    reply_ = REPLY_LIST();
    Drive().ClearCommandLog();
    params_.commandLogPath = "   ";
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << "a blank path: no log";
    EXPECT_EQ(SummaryCommands(), 10);
}

TEST_F(RandomReadTest, AReadLimitAlreadyReachedReadsNothing) {
    params_.readLimitMiB = 1;
    reply_.totals.seqRead.bytes = 1 << 20;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_TRUE(DriveReads().empty());
    EXPECT_EQ(reply_.progressPercent, 100.0);
    EXPECT_TRUE(HasLine("Total Read Commands : 0"));
    EXPECT_TRUE(HasLine("                Min = 3600000.00 ms"));
    EXPECT_TRUE(HasLine(" Min. Transfer Rate :          99999999.00 KB/s"));

    // Half of it read before: the first 512 KiB command reaches it.
    reply_ = REPLY_LIST();
    Drive().ClearCommandLog();
    reply_.totals.randomRead.bytes = 1 << 19;
    params_.transferKiB = 512;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(DriveReads().size(), 1u);
}

// A size limit reached exactly ends the test: three commands of 512 KiB and a limit of 1 MiB
// read two.
TEST_F(RandomReadTest, ASizeLimitReachedExactlyEndsTheTest) {
    params_.transferKiB = 512;
    params_.commandsPerPass = 3;
    params_.sizeLimitMiB = 1;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(DriveReads().size(), 2u);
    EXPECT_EQ(reply_.progressPercent, 100.0);
}

// Drawn extents near the end of the drive are cut at its last sector: no read goes past it.
TEST_F(RandomReadTest, ADrawNearTheEndNeverReadsPastIt) {
    params_.startLba = static_cast<int32_t>(kDriveSectors - 96);
    params_.endLba = static_cast<int32_t>(kDriveSectors + 1000);   // beyond the end: the last LBA
    params_.transferSectors = 8;
    params_.randomLength = 1;
    params_.maxRandomSectors = 64;
    params_.commandsPerPass = 300;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Texts(reply_.messages));
    bool reachedTheEnd = false;
    for (const DriveRead& r : DriveReads()) {
        EXPECT_LE(r.lba + r.bytes / 512, kDriveSectors) << "a read at " << r.lba << " of " << r.bytes;
        reachedTheEnd = reachedTheEnd || r.lba + r.bytes / 512 == kDriveSectors;
    }
    EXPECT_TRUE(reachedTheEnd) << "some draws were cut at the end";
    EXPECT_TRUE(HasLine("       Total Failed : 0"));
}

// A batch that took no time on the clock would take none again: under a time limit the pass ends
// after it instead of repeating it without end.
TEST_F(RandomReadTest, ATimeLimitWithReadsThatTakeNoTimeEndsAfterOneBatch) {
    params_.timeLimitSeconds = 60;
    params_.commandsPerPass = 300;
    const int64_t start = clock_->Counter();
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_EQ(SummaryCommands(), 300);
    EXPECT_EQ(clock_->Counter(), start);
    EXPECT_EQ(reply_.progressPercent, 100.0);
}

// Parameter sets that would never end by themselves end at once, without waiting for a cancel.
TEST_F(RandomReadTest, DegenerateParameterSetsEndAtOnce) {
    struct Case {
        const char* name;
        void (*set)(PARAM_LIST&, REPLY_LIST&);
    };
    const Case cases[] = {
        {"no pass, a size limit", [](PARAM_LIST& p, REPLY_LIST&) { p.passCount = 0, p.sizeLimitMiB = 1; }},
        {"negative passes, a time limit", [](PARAM_LIST& p, REPLY_LIST&) { p.passCount = -3, p.timeLimitSeconds = 60; }},
        {"no command a batch, a time limit", [](PARAM_LIST& p, REPLY_LIST&) { p.commandsPerPass = 0, p.timeLimitSeconds = 60; }},
        {"no command a batch, a size limit", [](PARAM_LIST& p, REPLY_LIST&) { p.commandsPerPass = 0, p.sizeLimitMiB = 1; }},
        {"a replay of no step, a time limit", [](PARAM_LIST& p, REPLY_LIST& r) {
             p.replaySteps = 1, p.replayFraction = 0.0, p.timeLimitSeconds = 60;
             r.randomSteps.push_back(_ACCESS_STEP{});
         }},
        {"a replay of empty steps, time and size limits", [](PARAM_LIST& p, REPLY_LIST& r) {
             p.replaySteps = 1, p.replayFraction = 1.0, p.timeLimitSeconds = 60, p.sizeLimitMiB = 1;
             r.randomSteps.assign(3, _ACCESS_STEP{});
         }},
        {"a replay fraction of NaN", [](PARAM_LIST& p, REPLY_LIST& r) {
             p.replaySteps = 1, p.replayFraction = std::nan(""), p.sizeLimitMiB = 1;
             r.randomSteps.assign(3, _ACCESS_STEP{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params_ = PARAM_LIST();
        params_.transferKiB = 64;
        params_.commandsPerPass = 10;
        params_.passCount = 1;
        reply_ = REPLY_LIST();
        Drive().ClearCommandLog();
        c.set(params_, reply_);
        // At once on the drive's clock: no wait of the test's passed (a set that never ended would
        // hold the program until its time limit).
        const int64_t start = clock_->Counter();
        EXPECT_EQ(Run(), ResultRow::ExecutionPass);
        EXPECT_EQ(clock_->Counter(), start);
        EXPECT_TRUE(DriveReads().empty());
        EXPECT_EQ(reply_.progressPercent, 100.0);
        EXPECT_TRUE(HasLine("Total Read Commands : 0"));
    }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// The random loop checks the stamps of what it reads by the same rules, without a time check and
// without a dump.
TEST_F(RandomReplayTest, TheRandomLoopChecksStampsWithoutATimeCheckOrADump) {
    WriteStep(0, 64, kTimeA);
    params_.replaySteps = 0;
    params_.startLba = 0;
    params_.endLba = 63;
    params_.transferKiB = 1;
    params_.commandsPerPass = 20;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass);
    EXPECT_TRUE(HasLine("     Checksum Error : 0"));

    for (uint64_t lba = 0; lba < 64; ++lba) Spoil(lba, 40);
    for (uint8_t continueOnError : {0, 1}) {
        SCOPED_TRACE(continueOnError ? "continuing" : "ending");
        reply_ = REPLY_LIST();
        params_.continueOnError = continueOnError;
        const uint8_t result = Run();
        EXPECT_TRUE(Dumps().empty());
        if (continueOnError) {
            EXPECT_EQ(result, ResultRow::ExecutionPass);
            EXPECT_TRUE(HasLine("     Checksum Error : 40")) << "two sectors in each of 20 commands";
            EXPECT_TRUE(HasLine("    Check Lba Error : 0"));
            EXPECT_EQ(RedsStarting(""), 0u);
        } else {
            EXPECT_EQ(result, ResultRow::ChecksumError);
            EXPECT_EQ(RedsStarting("CheckSum Compare Error - Lba = 0x"), 1u);
            EXPECT_EQ(SummaryCommands(), 1);
            EXPECT_EQ(reply_.progressPercent, 0.0);
        }
    }
}

// The pass check of the random read: the average rate and the access times; the fastest and
// slowest commands' rates are not judged.
TEST_F(RandomReadTest, PassLimitsOnTheAverageRateAndTheAccessTimes) {
    struct Case {
        const char* name;
        int32_t PARAM_LIST::*limit;
        int32_t value;
        uint8_t row;
    };
    // 64 KiB in 100 ms a command: 640 KB/s, 100 ms.
    const Case cases[] = {
        {"average below the lower limit", &PARAM_LIST::avgRateLowerKBps, 641, ResultRow::OutOfTransferRateLowLimit},
        {"average above the upper limit", &PARAM_LIST::avgRateUpperKBps, 639, ResultRow::OutOfTransferRateUpperLimit},
        {"average equal to the upper limit", &PARAM_LIST::avgRateUpperKBps, 640, ResultRow::ExecutionPass},
        {"longest above the upper limit", &PARAM_LIST::accessTimeUpperMs, 99, ResultRow::OutOfAccessTimeUpperLimit},
        {"shortest below the lower limit", &PARAM_LIST::accessTimeLowerMs, 101, ResultRow::OutOfAccessTimeLowLimit},
        {"fastest command's rate", &PARAM_LIST::maxRateLowerKBps, 99999, ResultRow::ExecutionPass},
        {"slowest command's rate", &PARAM_LIST::minRateUpperKBps, 1, ResultRow::ExecutionPass},
    };
    sim::Fault slow = Delay(100);
    slow.lbaFirst = 0;   // the reads only, not IDENTIFY
    slow.lbaLast = kDriveSectors;
    UseMachine(EngineMachine().DiskFault(0, slow));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply_ = REPLY_LIST();
        PARAM_LIST params = params_;
        params.*c.limit = c.value;
        EXPECT_EQ(CommandRunner::RadnomRead(*device_, drive_, params, reply_), c.row);
        EXPECT_TRUE(HasLine("      Transfer Rate :               640.00 KB/s"));
    }
}

}  // namespace
}  // namespace engine_test
