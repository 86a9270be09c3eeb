// The random write test on the simulated machine: the diagnostic scan's write test into C: of the
// embedded default, the range it keeps to on every route, the safety of a user's test file, the
// failures of its writes and read-backs with their lines and rows, and its early ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "support/FailingAllocation.h"
#include "platform/sim/AtaRegisters.h"
#include "platform/sim/VendorChannel.h"
#include "platform/vcl/MessageLoop.h"
#include "unittests/support/PumpUntil.h"
#include "rw_test_engine/DiskAccess.h"
#include "rw_test_engine/SectorStamp.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kStartLba = 0x100;

sim::Fault FaultOf(const char* kind) {
    sim::Fault f;
    f.kind = kind;
    return f;
}

sim::Fault FaultOf(const char* kind, uint32_t error, int64_t remaining = -1) {
    sim::Fault f = FaultOf(kind);
    f.error = error;
    f.remaining = remaining;
    return f;
}

sim::Fault DriveErrorOn(int opcode, int64_t remaining = -1) {
    sim::Fault f = FaultOf("ata-error");
    f.opcode = opcode;
    f.remaining = remaining;
    return f;
}

sim::Fault DelayOf(uint32_t ms, int opcode = -1) {
    sim::Fault f = FaultOf("delay");
    f.delayMs = ms;
    f.opcode = opcode;
    return f;
}

// The files of a host folder with their sizes.
std::map<std::string, uintmax_t> Listing(const fs::path& folder) {
    std::map<std::string, uintmax_t> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        out[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    return out;
}

// Dump files beside the test program whose names begin with `head` ("_RBuf_2026121217...").
std::vector<fs::path> Dumps(const std::string& head) {
    std::vector<fs::path> out;
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(head, 0) == 0) out.push_back(entry.path());
    return out;
}

// TMPDIR pointed at a fresh folder until Restore; the folder goes with the object.
class OwnScratch {
public:
    OwnScratch() {
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr) old_ = old;
        std::string pattern = (fs::temp_directory_path() / "randwrite-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~OwnScratch() {
        Restore();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    void Restore() const {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
    fs::path folder_;
};

class RandomWriteTest : public EngineTest {
protected:
    RandomWriteTest() {
        params_.testKind = TestKind::RandomWrite;
        params_.startLba = kStartLba;
        params_.endLba = kStartLba + 255;      // 128 KiB
        params_.transferSectors = 8;        // 4 KiB
        params_.commandsPerPass = 20;
        params_.passCount = 1;
        params_.lbaStampOn = params_.tagOn = params_.timeStampOn = params_.checksumOn = 1;
        params_.tagValue = 0x11223344;
        params_.recordSteps = 1;
        params_.fillRandomWords = 1;
        InitializeCriticalSection(&lock_);
        params_.dumpLock = &lock_;
        params_.fixtureLock = &lock_;
    }
    ~RandomWriteTest() override { DeleteCriticalSection(&lock_); }
    void SetUp() override { handles_ = win32::testing::OpenHandleCount(); }
    void TearDown() override { EXPECT_EQ(win32::testing::OpenHandleCount(), handles_) << "handles left open"; }

    uint8_t Run() { return CommandRunner::RandomWrite(*device_, drive_, params_, reply_); }
    void Fresh(const sim::MachineBuilder& builder) {
        UseMachine(builder);
        reply_ = REPLY_LIST();
    }

    static sim::AtaDrive& Drive0() { return sim::TheMachine().FindDisk(0)->Drive(); }
    uint32_t SectorBytes() { return Drive0().Config().logicalSectorSize; }

    // The [first, last] LBAs of the data-out commands the drive received.
    std::vector<std::pair<uint64_t, uint64_t>> WrittenExtents() {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        const uint32_t s = SectorBytes();
        for (const sim::CommandLogEntry& e : Drive0().CommandLog()) {
            if (e.dir != sim::DataDir::Out) continue;
            const uint64_t lba = sim::ata::LbaOf(e.current, e.previous, e.is48);
            out.push_back({lba, lba + e.dataBytes / s - 1});
        }
        return out;
    }
    int Opcodes(uint8_t opcode) {
        int n = 0;
        for (const sim::CommandLogEntry& e : Drive0().CommandLog()) n += e.current.command == opcode;
        return n;
    }
    // Sentinel sectors just outside the range, to be found unchanged.
    void PlaceSentinels() {
        const std::vector<uint8_t> sentinel(SectorBytes(), 0x5A);
        Drive0().WriteSectors(kStartLba - 1, 1, sentinel.data());
        Drive0().WriteSectors(uint64_t(params_.endLba) + 1, 1, sentinel.data());
        Drive0().ClearCommandLog();
    }
    void ExpectNothingWrittenOutside() {
        std::vector<uint8_t> sector(SectorBytes());
        for (uint64_t lba : {kStartLba - 1, uint64_t(params_.endLba) + 1}) {
            Drive0().ReadSectors(lba, 1, sector.data());
            EXPECT_EQ(sector, std::vector<uint8_t>(sector.size(), 0x5A)) << "sentinel at LBA " << lba;
        }
        const auto extents = WrittenExtents();
        EXPECT_FALSE(extents.empty()) << "the drive saw the writes";
        for (const auto& [first, last] : extents) {
            EXPECT_GE(first, kStartLba);
            EXPECT_LE(last, uint64_t(params_.endLba));
        }
    }

    void TransfersOfOneMebibyte() {
        params_.transferSectors = 0;
        params_.transferKiB = 1024;
        params_.startLba = params_.endLba = 0;
    }

    std::vector<std::string> Lines() const { return Texts(reply_.messages); }
    std::string Dump() const { return ::testing::PrintToString(Lines()); }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : Lines()) n += line.rfind(prefix, 0) == 0;
        return n;
    }
    bool Has(const std::string& prefix) const { return Count(prefix) > 0; }
    // The lines of the test body: after the entry point's last white "  " line.
    std::vector<std::string> BodyLines() const {
        const std::vector<std::string> texts = Lines();
        for (size_t i = texts.size(); i-- > 0;)
            if (texts[i] == "  ") return std::vector<std::string>(texts.begin() + i + 1, texts.end());
        return texts;
    }
    // The first recorded command's LBA in "%X".
    std::string FirstLba() const {
        if (reply_.randomSteps.empty()) return "?";
        return Format("%X", static_cast<uint32_t>(reply_.randomSteps[0].Offset / 512)).c_str();
    }

    PARAM_LIST params_;
    CRITICAL_SECTION lock_;
    size_t handles_ = 0;
};

// ---- the diagnostic scan ----

TEST_F(RandomWriteTest, DiagnosticScanWritesHalfAGibibyteIntoATestFileOnCAndLeavesTheVolumeAsItWas) {
    // The embedded default keeps its volumes under TMPDIR, which every program of the user shares:
    // this test's C: lies in a folder of its own, so that no other test meets its Test.tmp.
    const OwnScratch scratch;
    machine_.reset();
    machine_ = std::make_unique<sim::ScopedMachine>(sim::Machine::Default());
    scratch.Restore();
    // Every file operation of C: takes 1 ms, so that the figures are those of a real drive.
    sim::Fault slow = FaultOf("file-delay");
    slow.delayMs = 1;
    sim::TheMachine().FindVolume('C')->Faults().Add(slow);
    const fs::path folder = sim::TheMachine().FindVolume('C')->Folder();
    const auto before = Listing(folder);
    Drive0().ClearCommandLog();

    _HARD_DRIVE record;
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    record.BusType = "SATA";
    PARAM_LIST params = WriteScanPreset(&lock_, &lock_);
    int done = 0;
    reply_.onDone = [&] { ++done; };
    new DiskAccess(&record, device_.get(), &params, &reply_);
    test_support::PumpPendingUntil([&] { return done != 0; }, 240);
    ASSERT_EQ(done, 1);

    EXPECT_EQ(reply_.result, ResultRow::ExecutionPass) << Dump();
    EXPECT_EQ(reply_.progressPercent, 100.0);
    EXPECT_EQ(reply_.currentPass, 1) << "the size limit repeats pass 1";
    // 1024 commands of 512 KiB (300 + 300 + 300 + 124), each written in 1 ms and read back in 1 ms.
    const std::vector<std::string> lines = BodyLines();
    const std::vector<std::string> expected = {
        "Total Write Commands : 1024",
        "  Total Write Failed : 0",
        " Write Error Message : ",
        "  Write Failure Rate : 0.00%",
        "         Retry Count : 0",
        "      SenseKey Retry : 0",
        "            SenseKey : 0xFFFF",
        "       Valid Command :",
        "               Count = 1024",
        "                 Max = 1.00 ms",
        "                 Min = 1.00 ms",
        "             Average = 1.00 ms",
        "    Total Write Data :               512.00 MB",
        "       Transfer Rate :            512000.00 KB/s",
        " Max. Tx. Write Data :                 0.50 MB",
        "  Max. Transfer Rate :            512000.00 KB/s",
        " Min. Tx. Write Data :                 0.50 MB",
        "  Min. Transfer Rate :            512000.00 KB/s",
        " Total Read Commands : 1024",
        "   Total Read Failed : 0",
        "  Read Error Message : ",
        "Total Compare Failed : 0",
        "   Read Failure Rate : 0.00%",
        "       Valid Command :",
        "               Count = 1024",
        "                 Max = 1.00 ms",
        "                 Min = 1.00 ms",
        "             Average = 1.00 ms",
        "     Total Read Data :               512.00 MB",
        "       Transfer Rate :            512000.00 KB/s",
        "  Max. Tx. Read Data :                 0.50 MB",
        "  Max. Transfer Rate :            512000.00 KB/s",
        "  Min. Tx. Read Data :                 0.50 MB",
        "  Min. Transfer Rate :            512000.00 KB/s",
    };
    ASSERT_EQ(lines.size(), expected.size() + 2) << Dump();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines[expected.size()].rfind("          Start Date : ", 0), 0u);
    EXPECT_EQ(lines[expected.size() + 1].rfind("            End Date : ", 0), 0u);
    EXPECT_DOUBLE_EQ(reply_.totals.randomWrite.writeRateKBps, 512000.0);
    EXPECT_DOUBLE_EQ(reply_.totals.randomWrite.readBackRateKBps, 512000.0);
    EXPECT_EQ(reply_.totals.randomWrite.bytes, 0u) << "the scan does not accumulate totals";

    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
    EXPECT_EQ(Listing(folder), before);
    EXPECT_EQ(WrittenExtents().size(), 0u) << "the file route writes no sector of the drive itself";
}

// ---- the range on every route ----

TEST_F(RandomWriteTest, RandomLengthsStayInsideTheRangeOnEveryRouteAndLeaveValidStamps) {
    struct Case {
        const char* name;
        uint8_t passThrough;
        uint8_t fillRandomWords, fillRandomSector;
        uint32_t sectorBytes;
    };
    const Case cases[] = {
        {"raw file route", 0, 1, 0, 512},
        {"pass-through", 1, 1, 0, 512},
        // The pass-through write must not refill the stamped buffer with the sector pattern.
        {"pass-through, random sector", 1, 0, 1, 512},
        {"no fill", 0, 0, 0, 512},
        {"4096-byte sectors", 0, 1, 0, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DriveConfig drive;
        drive.logicalSectorSize = c.sectorBytes;
        drive.sectors = kDriveSectors * 512 / c.sectorBytes;
        Fresh(EngineMachine(drive));
        params_.usePassThrough = c.passThrough;
        params_.fillRandomWords = c.fillRandomWords;
        params_.fillRandomSector = c.fillRandomSector;
        params_.transferSectors = c.sectorBytes == 512 ? 8 : 2;
        params_.endLba = static_cast<int32_t>(kStartLba + 128 * 1024 / c.sectorBytes - 1);   // 128 KiB
        params_.randomLength = 1;
        params_.maxRandomSectors = 80;   // up to 40 KiB, far longer than the fixed 4 or 8 KiB
        params_.commandsPerPass = 40;
        PlaceSentinels();
        ASSERT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
        ExpectNothingWrittenOutside();
        ASSERT_EQ(reply_.randomSteps.size(), 40u);
        bool clipped = false;
        for (const _ACCESS_STEP& step : reply_.randomSteps) {
            EXPECT_EQ(step.Length % c.sectorBytes, 0u) << "whole sectors only";
            clipped = clipped || step.Offset + step.Length == (uint64_t(params_.endLba) + 1) * c.sectorBytes;
        }
        EXPECT_TRUE(clipped) << "some drawn length ran up to the end of the range";

        // The last command over every sector carries its LBA, tag and checksum on the medium.
        const uint32_t sectors = params_.endLba - params_.startLba + 1;
        std::vector<uint8_t> medium(size_t(sectors) * c.sectorBytes);
        Drive0().ReadSectors(kStartLba, sectors, medium.data());
        const StampChecks checks = StampChecks::FromSwitches(1, 0, 0, 0, false, nullptr);
        for (const _ACCESS_STEP& step : reply_.randomSteps) {
            StampCounts counts;
            const size_t at = step.Offset - kStartLba * c.sectorBytes;
            EXPECT_FALSE(CheckSectors(&medium[at], step.Length, c.sectorBytes, step.Offset / c.sectorBytes, checks,
                                      counts)
                             .Failed());
        }
        const _ACCESS_STEP& last = reply_.randomSteps.back();
        StampCounts counts;
        EXPECT_FALSE(CheckSectors(&medium[last.Offset - kStartLba * c.sectorBytes], last.Length, c.sectorBytes,
                                  last.Offset / c.sectorBytes, StampChecks::FromSwitches(1, 1, 0, 0, false, nullptr),
                                  counts)
                         .Failed());
        EXPECT_EQ(medium[last.Offset - kStartLba * c.sectorBytes + 8], 0x11) << "the tag, most significant byte first";

        // A random read with checksums over the same range passes.
        PARAM_LIST read;
        read.testKind = TestKind::RandomRead;
        read.startLba = params_.startLba;
        read.endLba = params_.endLba;
        read.transferSectors = params_.transferSectors;
        read.commandsPerPass = 50;
        read.passCount = 1;
        read.checksumOn = 1;
        reply_.messages.clear();
        EXPECT_EQ(CommandRunner::RadnomRead(*device_, drive_, read, reply_), ResultRow::ExecutionPass) << Dump();
    }
}

// ---- a user's test file ----

TEST_F(RandomWriteTest, AUsersTestFileIsRefusedOursIsReusedAndAFailedDeletionIsCleanedUpNextTime) {
    params_.testFileName = "Test.tmp";
    params_.testFileKiB = 256;
    params_.startLba = params_.endLba = 0;

    // A file of the user's: 176 with its line, not a byte changed, no marker left.
    std::string mine(20000, '\0');
    for (size_t i = 0; i < mine.size(); ++i) mine[i] = static_cast<char>((i * 7919 + 13) >> 3);
    ASSERT_TRUE(WriteBytes("C:\\Test.tmp", mine));
    EXPECT_EQ(Run(), ResultRow::OperationIsNotAllowedInCurrentState);
    EXPECT_TRUE(Has("Test File Exists : C:\\Test.tmp")) << Dump();
    EXPECT_EQ(ReadBytes("C:\\Test.tmp"), mine);
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
    EXPECT_EQ(reply_.totals.randomWrite.writeRateKBps, 0.0);

    // A leftover of a crashed run carries our marker: reused, then both removed.
    Fresh(EngineMachine());
    ASSERT_TRUE(WriteBytes("C:\\Test.tmp", std::string(4096, 'x')));
    ASSERT_TRUE(WriteTestFileMarker("C:\\Test.tmp"));
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_EQ(reply_.randomSteps.size(), 20u);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));

    // A deletion that fails at the end keeps the file and its marker; the next run reuses and
    // removes them.
    Fresh(EngineMachine().VolumeFault('C', FaultOf("file-delete-error", 5, 1)));
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_TRUE(Exists("C:\\Test.tmp"));
    EXPECT_TRUE(Exists("C:\\Test.tmp.rwtest"));
    reply_ = REPLY_LIST();
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
}

TEST_F(RandomWriteTest, PassThroughWithATestFileIsRefusedBeforeAnyTransfer) {
    params_.testFileName = "Test.tmp";
    params_.testFileKiB = 256;
    params_.usePassThrough = 1;
    Drive0().ClearCommandLog();
    EXPECT_EQ(Run(), ResultRow::ParameterListError);
    EXPECT_TRUE(Has("Parameter List Error : pass-through with a test file")) << Dump();
    EXPECT_EQ(WrittenExtents().size(), 0u);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
}

// ---- failures of the file route ----

// A test file of 256 KiB on C:, commands of 16 KiB (0x20 sectors) from 64 KiB on, so that a fault
// over [64 KiB, 256 KiB) meets every command and never the marker or the sizing of the file.
class FileRouteTest : public RandomWriteTest {
protected:
    FileRouteTest() {
        params_.testFileName = "Test.tmp";
        params_.testFileKiB = 256;
        params_.startLba = 128;
        params_.endLba = 511;
        params_.transferSectors = 32;
        params_.commandsPerPass = 8;
    }
    static sim::Fault InFile(sim::Fault f) {
        f.offsetFirst = 64 * 1024;
        f.offsetLast = 256 * 1024 - 1;
        return f;
    }
    // `text` with every "{lba}" replaced by the first command's LBA.
    std::string At(std::string text) const {
        for (size_t at; (at = text.find("{lba}")) != std::string::npos;) text.replace(at, 5, FirstLba());
        return text;
    }
    void ExpectCounts(uint64_t writes, uint64_t writesFailed, uint64_t reads, uint64_t readsFailed,
                      uint64_t compares) const {
        EXPECT_TRUE(Has("Total Write Commands : " + std::to_string(writes))) << Dump();
        EXPECT_TRUE(Has("  Total Write Failed : " + std::to_string(writesFailed)));
        EXPECT_TRUE(Has(" Total Read Commands : " + std::to_string(reads)));
        EXPECT_TRUE(Has("   Total Read Failed : " + std::to_string(readsFailed)));
        EXPECT_TRUE(Has("Total Compare Failed : " + std::to_string(compares)));
    }
};

const char* const kWriteNothing =
    "WriteFile Data Length Error - Lba : 0x{lba} (Len [Byte]: 0x004000 Actual : 0x000000) (Len [Sector]: 0x000020 "
    "Actual : 0x000000)";

TEST_F(FileRouteTest, FailuresOfTheWritesAndReadBacksGiveTheirLinesAndRows) {
    struct Case {
        const char* name;
        sim::Fault fault;
        uint8_t continueOnError;
        uint8_t result;
        int redos;                   // retry lines, each after a 10 s wait
        uint64_t writes, writesFailed, reads, readsFailed, compares;
        std::vector<std::string> lines;   // lines the run leaves ("{lba}": the first command's)
        std::vector<std::string> absent;  // and lines it must not leave
        int dumps;                   // read and write buffer dumps
    };
    sim::Fault shortWrite = FaultOf("short-write", 0, 1);
    shortWrite.allowedBytes = 4096;
    sim::Fault shortRead = FaultOf("short-read");
    shortRead.allowedBytes = 4096;
    const Case cases[] = {
        {"write error", FaultOf("file-write-error", 23), 0, ResultRow::WriteFileCommandFailed, 3, 4, 4, 0, 0, 0,
         {"WriteFile Error - Lba : 0x{lba} , Error Code : <23>", kWriteNothing, "Retry Lba: 0x{lba} , Len: 0x20 (Sectors)",
          "         Retry Count : 3"},
         {}, 0},
        {"write timeout", FaultOf("file-write-error", 1460), 0, ResultRow::WriteFileCommandTimeoutFailed, 0, 1, 1, 0, 0, 0,
         {"WriteFile Error - Lba : 0x{lba} , Error Code : <1460>", kWriteNothing}, {"Delay 10 Sec."}, 0},
        {"short write, redone", shortWrite, 0, ResultRow::ExecutionPass, 1, 9, 1, 8, 0, 0,
         {"WriteFile Data Length Error - Lba : 0x{lba} (Len [Byte]: 0x004000 Actual : 0x001000) (Len [Sector]: "
          "0x000020 Actual : 0x000008)",
          "Retry Lba: 0x{lba} , Len: 0x20 (Sectors)"},
         {"WriteFile Error"}, 0},
        {"write error passed over", FaultOf("file-write-error", 29), 1, ResultRow::ExecutionPass, 0, 8, 8, 0, 0, 0,
         {"WriteFile Error - Lba : 0x{lba} , Error Code : <29>"}, {"Delay 10 Sec."}, 0},
        // A failed seek is a failed write: 17, which the recovery's own ending replaces.
        {"write seek error", FaultOf("seek-error", 25), 0, ResultRow::WriteFileCommandFailed, 3, 4, 4, 0, 0, 0,
         {"Seek Error - Lba : 0x{lba} , Error Code : <25>"}, {"WriteFile Error"}, 0},
        {"write seek error passed over", FaultOf("seek-error", 25), 1, ResultRow::DriveSeekFailed, 0, 8, 8, 0, 0, 0,
         {"Seek Error - Lba : 0x{lba} , Error Code : <25>"}, {}, 0},
        {"read error", FaultOf("file-read-error", 23), 0, ResultRow::ReadFileCommandFailed, 0, 1, 0, 1, 1, 0,
         {"ReadFile Error - Lba : 0x{lba} , Error Code : <23>", "  Read Error Message : Error Code : <23>"},
         {"ReadFile Data Length Error"}, 0},
        {"short read", shortRead, 0, ResultRow::ReadFileCommandFailed, 0, 1, 0, 1, 1, 0,
         {"ReadFile Data Length Error - Lba : 0x{lba} (Len [Byte]: 0x004000 Actual : 0x001000) (Len [Sector]: "
          "0x000020 Actual : 0x000008)"},
         {"ReadFile Error"}, 0},
        {"read-back differs", FaultOf("file-corrupt"), 0, ResultRow::DataCompareError, 0, 1, 0, 1, 0, 1, {}, {}, 1},
        {"read-back differs, passed over", FaultOf("file-corrupt"), 1, ResultRow::ExecutionPass, 0, 8, 0, 8, 0, 8, {}, {},
         8},
        {"flush error ignored", FaultOf("file-flush-error", 29), 0, ResultRow::ExecutionPass, 0, 8, 0, 8, 0, 0, {}, {}, 0},
    };
    const std::string rbuf = "_RBuf_20261212175000", wbuf = "_WBuf_20261212175000";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(EngineMachine().TimeZoneBias(0).VolumeFault('C', InFile(c.fault)));
        for (const fs::path& f : Dumps(rbuf)) fs::remove(f);
        for (const fs::path& f : Dumps(wbuf)) fs::remove(f);
        clock_->SetUtc(2026, 12, 12, 17, 50, 0, 0);
        params_.continueOnError = c.continueOnError;
        const double start = Seconds();
        EXPECT_EQ(Run(), c.result) << Dump();
        const double waited = Seconds() - start;
        EXPECT_GE(waited, 10.0 * c.redos);
        EXPECT_LT(waited, 10.0 * c.redos + 1.0);
        EXPECT_EQ(Count("Retry Lba: "), c.redos);
        EXPECT_EQ(Count("Delay 10 Sec."), c.redos);
        ExpectCounts(c.writes, c.writesFailed, c.reads, c.readsFailed, c.compares);
        for (const std::string& line : c.lines) EXPECT_TRUE(Has(At(line))) << At(line);
        for (const std::string& line : c.absent) EXPECT_FALSE(Has(line)) << line;
        EXPECT_EQ(reply_.randomSteps.size(), c.writes - c.redos) << "one step per command, none per redo";
        // A compare failure dumps the read buffer, then the write buffer, each the command's 16 KiB.
        const std::vector<fs::path> reads = Dumps(rbuf), writes = Dumps(wbuf);
        EXPECT_EQ(reads.size(), c.dumps ? 1u : 0u);
        EXPECT_EQ(writes.size(), c.dumps ? 1u : 0u);
        if (c.dumps) {
            EXPECT_EQ(fs::file_size(reads[0]), c.dumps * 16384u);
            EXPECT_EQ(fs::file_size(writes[0]), c.dumps * 16384u);
        }
        for (const fs::path& f : reads) fs::remove(f);
        for (const fs::path& f : writes) fs::remove(f);
        EXPECT_FALSE(Exists("C:\\Test.tmp"));
        EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
    }
}

// The sense requests and the fixture: a brand drive behind the test file's volume.
TEST_F(FileRouteTest, SenseWordsAndFixtureStatesDecideAfterAFailedWrite) {
    struct Case {
        const char* name;
        uint16_t senseWord;
        int failedSenseRequests;
        int64_t failedWrites;        // -1: every write fails
        uint8_t senseRetry;
        int32_t fixtureState, fixtureCount;
        uint8_t result;
        int redos;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"sense word 0402", 0x0402, 0, -1, 1, 0, 0, ResultRow::WriteFileCommandFailed, 0,
         {"SenseKey : 0x0402", "            SenseKey : 0x0402"}},
        {"sense word 0, the redo passes", 0, 0, 1, 1, 0, 0, ResultRow::ExecutionPass, 1,
         {"SenseKey : 0x0000", "            SenseKey : 0x0000", "Retry Lba: 0x{lba} , Len: 0x20 (Sectors)"}},
        {"every sense request fails", 0, 4, -1, 1, 0, 0, ResultRow::WriteFileCommandFailed, 0,
         {"Request Sense Key Retry Seq. = 3", "      SenseKey Retry : 3", "            SenseKey : 0xFFFF"}},
        // 13 at once, no sense request; the pass check then passes the power-cycled drive.
        {"fixture 22", 0, 0, -1, 1, 22, 0, ResultRow::ExecutionPass, 0, {"fixture line"}},
        {"fixture 11 with a count", 0, 0, -1, 0, 11, 1, ResultRow::ExecutionPass, 0, {"fixture line"}},
        {"fixture 11 without a count", 0, 0, -1, 0, 11, 0, ResultRow::WriteFileCommandFailed, 3,
         {"Retry Lba: 0x{lba} , Len: 0x20 (Sectors)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DriveConfig brand;
        brand.vendor = sim::BrambleVendor();
        brand.vendor.senseWord = c.senseWord;
        sim::MachineBuilder machine = EngineMachine(brand).VolumeFault('C', InFile(FaultOf("file-write-error", 23,
                                                                                          c.failedWrites)));
        if (c.failedSenseRequests) {
            sim::Fault refused = DriveErrorOn(0xFF, c.failedSenseRequests);
            refused.features = 0xFC;
            refused.vuRequest = 0x1A00;
            machine.DiskFault(0, refused);
        }
        Fresh(machine);
        drive_.route.osVersion = 11;   // Windows 7: the vendor-unique request takes the ATA route
        params_.senseRetry = c.senseRetry;
        params_.pollFixtureState = c.fixtureState != 0;
        reply_.fixtureState = c.fixtureState;
        reply_.fixtureCount = c.fixtureCount;
        reply_.fixtureMessages.push_back({"fixture line", ReplyWhite});
        EXPECT_EQ(Run(), c.result) << Dump();
        EXPECT_EQ(Count("Retry Lba: "), c.redos);
        for (const std::string& line : c.lines) EXPECT_TRUE(Has(At(line))) << At(line);
        const bool cycled = c.fixtureState == 22 || (c.fixtureState == 11 && c.fixtureCount > 0);
        EXPECT_EQ(reply_.fixtureMessages.empty(), cycled) << "merged into the messages";
        EXPECT_EQ(reply_.fixtureCount, 0) << "a merged count of state 11 is reset";
        if (cycled) {
            EXPECT_FALSE(Has("SenseKey : 0x0")) << "no sense request for a power-cycled drive";
        }
    }
}

// A read-back whose seek fails: the fault arrives right after the first write reached the drive.
TEST_F(RandomWriteTest, AReadBackSeekThatFailsEndsWithSeventeen) {
    for (uint8_t continueOnError : {0, 1}) {
        SCOPED_TRACE(int(continueOnError));
        Fresh(EngineMachine().DiskFault(0, DelayOf(10, 0x35)));
        clock_->AlarmAfter(5, [] { sim::TheMachine().FindDisk(0)->Faults().Add(FaultOf("seek-error", 25, 1)); });
        params_.continueOnError = continueOnError;
        EXPECT_EQ(Run(), ResultRow::DriveSeekFailed) << Dump();
        EXPECT_TRUE(Has("Seek Error - Lba : 0x" + FirstLba() + " , Error Code : <25>")) << Dump();
        EXPECT_TRUE(Has("   Total Read Failed : 1"));
        EXPECT_TRUE(Has("  Total Write Failed : 0")) << "the seek of the read-back failed, not the write's";
        EXPECT_FALSE(Has("Retry Lba")) << "a failed read-back is never redone";
    }
}

// ---- the pass-through route ----

TEST_F(RandomWriteTest, PassThroughFailuresEndWithTheRoutesRowWithoutSenseOrRedo) {
    // Below 128 GB the commands are 28-bit: WRITE DMA (CAh), READ DMA (C8h).
    struct Case {
        int opcode;
        const char* line;
        int flushes;   // FLUSH CACHE: before the read-back, and the stop sequence's
    };
    for (const Case& c : {Case{0xCA, "WriteFileATA Error - Lba : 0x", 1}, Case{0xC8, "ReadFileATA Error - Lba : 0x", 2}}) {
        SCOPED_TRACE(c.line);
        Fresh(EngineMachine().DiskFault(0, DriveErrorOn(c.opcode)));
        params_.usePassThrough = 1;
        params_.senseRetry = 1;
        params_.pollFixtureState = 1;
        params_.flushWithAtaCommand = 1;
        PlaceSentinels();
        const uint8_t result = Run();
        EXPECT_EQ(result, 40) << "IOCTL_ATA_PASS_THROUGH_DIRECT - ATA Command Failed\n" << Dump();
        const std::vector<std::string> lines = BodyLines();
        const auto at = std::find(lines.begin(), lines.end(), c.line + FirstLba());
        ASSERT_NE(at, lines.end()) << Dump();
        EXPECT_NE(at, lines.begin()) << "the route's own lines come first";
        EXPECT_FALSE(Has("Retry Lba"));
        EXPECT_EQ(Opcodes(0xFF), 0) << "no sense request";
        EXPECT_EQ(Opcodes(0xE7), c.flushes);
    }
}

TEST_F(RandomWriteTest, PassThroughWritesAre48BitAbove128GBAndWithForceUnitAccess) {
    struct Case {
        uint64_t sectors;
        uint8_t forceUnitAccess;
        uint8_t write, read;   // the opcodes the drive sees
    };
    const Case cases[] = {
        {kDriveSectors, 0, 0xCA, 0xC8},       // WRITE DMA, READ DMA
        {1ull << 28, 0, 0x35, 0x25},          // 137 GB: WRITE DMA EXT, READ DMA EXT
        {kDriveSectors, 1, 0x3D, 0xC8},       // WRITE DMA FUA EXT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sectors << "," << int(c.forceUnitAccess));
        sim::DriveConfig drive;
        drive.sectors = c.sectors;
        Fresh(EngineMachine(drive));
        params_.usePassThrough = 1;
        params_.forceUnitAccess = c.forceUnitAccess;
        Drive0().ClearCommandLog();
        EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
        EXPECT_EQ(Opcodes(c.write), 20);
        EXPECT_EQ(Opcodes(c.read), 20);
    }
}

// ---- flushes ----

TEST_F(RandomWriteTest, AFailureLetThroughSurvivesThePassingFlushesAFailedFlushChangesNothing) {
    Fresh(EngineMachine().DiskFault(0, DriveErrorOn(0x35, 1)));
    params_.flushWithAtaCommand = 1;
    params_.continueOnError = 1;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_TRUE(Has("WriteFile Error - Lba : 0x" + FirstLba() + " , ")) << Dump();
    EXPECT_EQ(Opcodes(0xE7), 19 + 1) << "before every read-back, and at the end of the batch";

    Fresh(EngineMachine().DiskFault(0, DriveErrorOn(0xE7)));
    params_.continueOnError = 0;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_EQ(reply_.randomSteps.size(), 20u) << "the test goes on after failed flushes";
    EXPECT_TRUE(Has(" Total Read Commands : 20"));
}

// ---- the command log ----

TEST_F(RandomWriteTest, TheCommandLogHasALinePerAttemptARedoItsOwn) {
    Fresh(EngineMachine().DiskFault(0, DriveErrorOn(0x35, 1)));
    params_.saveCommandLog = 1;
    params_.commandLogPath = "C:\\rw.log";
    params_.commandsPerPass = 2;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    const std::string log = ReadBytes("C:\\rw.log");
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = log.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(log.substr(from, end - from));
    ASSERT_EQ(lines.size(), 3u) << log;
    ASSERT_EQ(reply_.randomSteps.size(), 2u);
    const std::string time(reply_.randomSteps[0].Time, 13);
    const std::string lba = FirstLba();
    // Sector 0 of a command begins with its LBA, most significant byte first.
    const std::string head = Format("00 00 00 00 00 00 %.2X %.2X ", (std::stoul(lba, nullptr, 16) >> 8) & 0xFF,
                                    std::stoul(lba, nullptr, 16) & 0xFF)
                                 .c_str();
    EXPECT_EQ(lines[0].rfind(lba + " , 8 , 0 , " + head + " , ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(lba + " , 8 , 8 , " + head + " , ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 13), time);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 13), time) << "the redo keeps its command's time";
}

// ---- early ends ----

TEST_F(RandomWriteTest, EarlyEndsWithAndWithoutTheirSummary) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        uint8_t result;
        bool summary;
    };
    const Case cases[] = {
        {"command log cannot open",
         [this] {
             params_.saveCommandLog = 1;
             params_.commandLogPath = "C:\\Missing\\rw.log";
         },
         ResultRow::UnableToSaveFile, true},
        {"start beyond the drive", [this] { params_.startLba = params_.endLba = kDriveSectors + 5; },
         ResultRow::LbaError, false},
        {"range shorter than a transfer", [this] { params_.endLba = kStartLba + 3; },
         ResultRow::ValueOutOfRange, false},
        // A new device holds buffers of 256 KiB: commands of 1 MiB need bigger ones.
        {"no write buffer",
         [this] {
             TransfersOfOneMebibyte();
             device_test::FailNothrowArraysAbove(512 * 1024);
         },
         ResultRow::AllocateWriteBufferFailed, false},
        {"no read buffer",
         [this] {
             TransfersOfOneMebibyte();
             ASSERT_TRUE(device_->ResizeWriteBuffer(1 << 20));
             device_test::FailNothrowArraysAbove(512 * 1024);
         },
         ResultRow::AllocateReadBufferFailed, false},
        {"no buffer for random lengths",
         [this] {
             params_.randomLength = 1;
             params_.maxRandomSectors = 2048;
             device_test::FailNothrowArraysAbove(512 * 1024);
         },
         ResultRow::AllocateWriteBufferFailed, true},
        {"write limit reached by earlier tests",
         [this] {
             params_.writeLimitMiB = 1;
             reply_.totals.seqWrite.bytes = 1 << 20;
         },
         ResultRow::ExecutionPass, true},
        {"read limit reached by earlier tests",
         [this] {
             params_.readLimitMiB = 2;
             reply_.totals.randomRead.bytes = 1 << 20;
             reply_.totals.seqRead.bytes = 1 << 20;
         },
         ResultRow::ExecutionPass, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_test::ScopedNothrowFailures failures;
        Fresh(EngineMachine());
        device_ = std::make_unique<DiskDevice>("");
        const PARAM_LIST saved = params_;
        c.arrange();
        Drive0().ClearCommandLog();
        EXPECT_EQ(Run(), c.result) << Dump();
        EXPECT_EQ(WrittenExtents().size(), 0u);
        if (c.summary) {
            EXPECT_TRUE(Has("Total Write Commands : 0")) << Dump();
            EXPECT_TRUE(Has(" Total Read Commands : 0"));
            EXPECT_EQ(reply_.totals.randomWrite.writeRateKBps, 0.0);
            // A limit reached before the first command ends normally: its 100 % reaches the reply
            // of a new device, whose progress is bound before the limits are looked at.
            if (c.result == ResultRow::ExecutionPass) {
                EXPECT_EQ(reply_.progressPercent, 100.0);
            }
        } else {
            EXPECT_TRUE(BodyLines().empty()) << Dump();
        }
        params_ = saved;
    }
}

TEST_F(RandomWriteTest, ALimitReachedByTheRunsOwnReadBacksEndsAfterItsCommand) {
    params_.endLba = kStartLba + 4095;   // 2 MiB
    params_.commandsPerPass = 1000;
    params_.readLimitMiB = 1;
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_TRUE(Has("Total Write Commands : 256")) << "1 MiB in commands of 4 KiB";
    EXPECT_EQ(reply_.progressPercent, 100.0);
}

TEST_F(RandomWriteTest, ACancelEndsWithUserCancelAndItsSummary) {
    Fresh(EngineMachine().DiskFault(0, DelayOf(100, 0x35)));
    params_.commandsPerPass = 300;
    clock_->AlarmAfter(550, [this] { device_->Abort(); });
    EXPECT_EQ(Run(), ResultRow::UserCancel);
    EXPECT_TRUE(Has("Total Write Commands : 6")) << Dump();
    EXPECT_EQ(device_->AbortFlag.load(), 0);
    EXPECT_LT(reply_.progressPercent, 100.0);
}

// ---- flushes without read-backs, timing and the time limit ----

TEST_F(RandomWriteTest, WithoutReadBacksTheFlushesFollowFlushAfterWriteAndTheSummaryEndsAfterTheWrites) {
    struct Case {
        uint8_t flushAfterWrite;
        int flushes;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 21}}) {
        SCOPED_TRACE(int(c.flushAfterWrite));
        Fresh(EngineMachine());
        params_.skipReadBack = 1;
        params_.flushAfterWrite = c.flushAfterWrite;
        params_.flushWithAtaCommand = 1;
        params_.recordSteps = 0;
        reply_.randomSteps.push_back(_ACCESS_STEP{});   // an earlier test's step, never to be replayed
        EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
        EXPECT_TRUE(reply_.randomSteps.empty());
        EXPECT_EQ(Opcodes(0xE7), c.flushes) << "after every write when asked, and at the end of the batch";
        EXPECT_EQ(Opcodes(0x25), 0) << "no read-back";
        const std::vector<std::string> lines = BodyLines();
        ASSERT_EQ(lines.size(), 20u) << "18 write lines and the two dates";
        EXPECT_EQ(lines[18].rfind("          Start Date : ", 0), 0u);
        EXPECT_EQ(reply_.totals.randomWrite.readBackRateKBps, 0.0);
    }
}

TEST_F(RandomWriteTest, TheCommandDelayIsNoCommandTimeAndATimeLimitEndsTheBatchThatPassesIt) {
    // 100 ms a write, then 50 ms of delay, which the pass stopwatch counts and the write's time does
    // not; batches of 3 run while the pass has time left: the seventh command ends 1.05 s after the
    // start, the first of the third batch. A redo's 10 s wait keeps the stopwatch running: the
    // limit ends the batch with the redone command.
    struct Case {
        const char* name;
        int64_t failedWrites;
        uint32_t passedWrites;
    };
    for (const Case& c : {Case{"no failure", 0, 7}, Case{"a redo", 1, 1}}) {
        SCOPED_TRACE(c.name);
        sim::MachineBuilder machine = EngineMachine().DiskFault(0, DelayOf(100, 0x35));
        if (c.failedWrites) machine.DiskFault(0, DriveErrorOn(0x35, c.failedWrites));
        Fresh(machine);
        params_.commandDelayMs = 50.0;
        params_.timeLimitSeconds = 1;
        params_.commandsPerPass = 3;
        EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
        EXPECT_TRUE(Has("               Count = " + std::to_string(c.passedWrites))) << Dump();
        EXPECT_TRUE(Has("Total Write Commands : " + std::to_string(c.passedWrites + c.failedWrites)));
        EXPECT_TRUE(Has("                 Max = 100.00 ms"));
        EXPECT_TRUE(Has("                 Min = 100.00 ms"));
        EXPECT_EQ(reply_.progressPercent, 100.0);
    }
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// ---- commands that always land on one LBA ----

// A range one sector longer than the transfer: a single first LBA to draw, so that every command
// writes and reads back the same extent of the raw drive.
class OneExtentTest : public RandomWriteTest {
protected:
    OneExtentTest() {
        params_.startLba = kStartLba;
        params_.endLba = kStartLba + 8;
        params_.transferSectors = 8;
        params_.commandsPerPass = 3;
        device_->SaveBufAltDir = "C:\\dumps";   // dumps go with the simulated volume
    }
    static sim::Fault At(const char* kind, uint64_t lba, int opcode = -1, int64_t remaining = -1) {
        sim::Fault f = FaultOf(kind);
        f.lbaFirst = f.lbaLast = lba;
        f.opcode = opcode;
        f.remaining = remaining;
        return f;
    }
    static size_t DumpsOnC() {
        const fs::path folder = sim::TheMachine().FindVolume('C')->Folder() / "dumps";
        if (!fs::exists(folder)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

// A difference in any sector of the read-back, the first, a middle or the last, ends the test
// with 14 and dumps of both buffers.
TEST_F(OneExtentTest, AMismatchInAnySectorOfTheReadBackEndsWith14AndBothDumps) {
    for (const uint64_t sector : {0u, 4u, 7u}) {
        SCOPED_TRACE(sector);
        Fresh(EngineMachine().DiskFault(0, At("corrupt", kStartLba + sector, 0x25)));
        EXPECT_EQ(Run(), ResultRow::DataCompareError) << Dump();
        EXPECT_TRUE(Has("Total Compare Failed : 1")) << Dump();
        EXPECT_TRUE(Has("Total Write Commands : 1"));
        EXPECT_EQ(DumpsOnC(), 2u) << "the read buffer and the write buffer";
    }
}

// A mismatch passed over still counts its read-back's bytes, and a failed read-back passed over
// lets the test go on with its next command.
TEST_F(OneExtentTest, ReadBackFailuresPassedOverCountAndGoOn) {
    params_.transferSectors = 2048;    // 1 MiB commands, each read back in 1 ms
    params_.endLba = kStartLba + 2048;
    params_.continueOnError = 1;
    Fresh(EngineMachine().DiskFault(0, DelayOf(1, 0x25)).DiskFault(0, DelayOf(1, 0x35)).DiskFault(0, At("corrupt", kStartLba + 5, 0x25)));
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_TRUE(Has("Total Compare Failed : 3")) << Dump();
    EXPECT_TRUE(Has("     Total Read Data :                 3.00 MB")) << Dump();

    Fresh(EngineMachine().DiskFault(0, At("ata-error", kStartLba, 0x25, 1)));
    EXPECT_EQ(Run(), ResultRow::ExecutionPass) << Dump();
    EXPECT_TRUE(Has("Total Write Commands : 3")) << Dump();
    EXPECT_TRUE(Has(" Total Read Commands : 3"));
    EXPECT_TRUE(Has("   Total Read Failed : 1"));
}

// The redo budget is three for the whole test: three commands that each fail once are redone,
// the fourth one's failure ends the test with 13.
TEST_F(OneExtentTest, TheRedoBudgetIsThreeForTheWholeTest) {
    params_.commandsPerPass = 5;
    Fresh(EngineMachine().DiskFault(0, At("ata-error", kStartLba, 0x35, 1)));
    // After every command that passed (its percent published), the next one fails once more.
    std::string seen;
    device_->SyncHook = [&](TThreadMethod method) {
        method();
        if (device_->PercentText != seen) {
            seen = device_->PercentText.c_str();
            Drive0().Faults().Add(At("ata-error", kStartLba, 0x35, 1));
        }
    };
    EXPECT_EQ(Run(), ResultRow::WriteFileCommandFailed) << Dump();
    EXPECT_EQ(Count("Retry Lba: "), 3);
    EXPECT_TRUE(Has("Total Write Commands : 7")) << "three commands and their redos, and the fourth";
    EXPECT_TRUE(Has("         Retry Count : 3"));
}

}  // namespace
}  // namespace engine_test
