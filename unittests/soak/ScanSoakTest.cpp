// Soak of the DIAGNOSTIC SCAN: the random read of the raw drive and, after its PASS, the random
// write into "Test.tmp", both with the window's presets on their test thread, run a few hundred
// times on machines with up to three random faults of the drive, its disk and its volume and
// with a random cancel, all on the virtual clock. Every run must end within its bounds, return a
// row that its faults can give, write the summary exactly when the row is not a direct return,
// keep off the raw drive in the file phase, leave the volume as it found it (but for a test file
// that a failed delete kept, with its marker) and a user's file byte for byte, and close every
// handle it opened.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Soak.h"
#include "device/DiskDevice.h"
#include "device/Message.h"
#include "discovery/HardDrive.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32_testing.h"
#include "rw_test_engine/DiskAccess.h"
#include "rw_test_engine/Records.h"

namespace {

namespace R = ResultRow;
using Rows = std::set<uint8_t>;

constexpr uint64_t kDriveSectors = 1 << 20;            // 512 MiB
constexpr uint64_t kVolumeFree = uint64_t{1} << 30;    // room for the full test file
constexpr uint64_t kCiFileMiB = 4;                     // the write scan's file and size limit in CI
constexpr uint32_t kWindows7 = 11;

// Where a fault goes.
enum class Place { Drive, Disk, Volume };

// One injected fault and the rows the scan's two tests may end with because of it (besides 1:
// a random extent need not meet it).
struct Injection {
    std::string name;
    Place place;
    sim::Fault fault;
    Rows readRows;
    Rows writeRows;
    bool mayKeepTestFile = false;   // a failed delete keeps our file and its marker
};

sim::Fault MakeFault(const char* kind, int64_t remaining) {
    sim::Fault f;
    f.kind = kind;
    f.remaining = remaining;
    return f;
}

// A fault of the drive over a random LBA range (up to an eighth of the drive) or of the disk
// and volume over a random byte range.
void RandomLbas(std::mt19937_64& g, sim::Fault& f) {
    f.lbaFirst = soak::Draw(g, 0, kDriveSectors - 1);
    f.lbaLast = std::min(kDriveSectors - 1, f.lbaFirst + soak::Draw(g, 0, kDriveSectors / 8));
}
void RandomOffsets(std::mt19937_64& g, sim::Fault& f, uint64_t bytes) {
    f.offsetFirst = soak::Draw(g, 0, bytes - 1);
    f.offsetLast = std::min(bytes - 1, f.offsetFirst + soak::Draw(g, 0, bytes / 4));
}

// The menu of faults, each drawn with random ranges, counts and numbers.
Injection DrawInjection(std::mt19937_64& g, uint64_t fileBytes) {
    // How often a fault fires: once, a few times (a redo may pass), or always.
    const int64_t remaining = soak::Chance(g, 0.5) ? -1 : static_cast<int64_t>(soak::Draw(g, 1, 4));
    const uint64_t diskBytes = kDriveSectors * 512;
    const bool timeoutCode = soak::Chance(g, 0.3);
    Injection in;
    switch (soak::Draw(g, 0, 20)) {
    case 0:
        in = {"drive read error", Place::Drive, MakeFault("ata-error", remaining), {R::ReadFileCommandFailed}, {}};
        in.fault.opcode = 0x25;
        RandomLbas(g, in.fault);
        break;
    case 1:
        // The random loop neither classes a timeout nor redoes a command: every failed read ends it with 12.
        in = {"drive timeout", Place::Drive, MakeFault("timeout", remaining), {R::ReadFileCommandFailed}, {}};
        RandomLbas(g, in.fault);
        break;
    case 2:
        in = {"drive corrupts data", Place::Drive, MakeFault("corrupt", remaining), {}, {}};
        RandomLbas(g, in.fault);
        break;
    case 3:
        in = {"drive moves no data", Place::Drive, MakeFault("no-data", remaining), {R::ReadFileCommandFailed}, {}};
        in.fault.opcode = 0x25;
        RandomLbas(g, in.fault);
        break;
    case 4:
        in = {"drive is slow", Place::Drive, MakeFault("delay", -1), {}, {}};
        in.fault.delayMs = static_cast<uint32_t>(soak::Draw(g, 100, 2000));
        break;
    case 5:
        // The write test finds the disk's volume through an open of the disk: 0 when that fails.
        in = {"disk does not open", Place::Disk, MakeFault("open", remaining), {R::OpenDeviceFailed},
              {R::OpenDeviceFailed, R::ExecutionFail}};
        in.fault.error = 5;
        break;
    case 6:
        in = {"disk geometry fails", Place::Disk, MakeFault("ioctl", -1), {R::GetDiskGeometryFailed},
              {R::GetDiskGeometryFailed}};
        in.fault.ioctl = 0x70000;
        break;
    case 7:
        in = {"raw seek fails", Place::Disk, MakeFault("seek-error", remaining), {R::DriveSeekFailed}, {}};
        RandomOffsets(g, in.fault, diskBytes);
        break;
    case 8:
        in = {"raw seek lands elsewhere", Place::Disk, MakeFault("seek-shift", remaining), {R::DriveSeekFailed}, {}};
        in.fault.shiftBytes = static_cast<int64_t>(soak::Draw(g, 1, 64)) * 512;
        RandomOffsets(g, in.fault, diskBytes);
        break;
    case 9:
        in = {"raw read comes short", Place::Disk, MakeFault("short-read", remaining), {R::ReadFileCommandFailed}, {}};
        in.fault.allowedBytes = soak::Draw(g, 0, 1023) * 512;
        RandomOffsets(g, in.fault, diskBytes);
        break;
    case 10:
        in = {"raw transfer fails", Place::Disk, MakeFault("route", remaining), {R::ReadFileCommandFailed}, {}};
        in.fault.route = "raw";
        in.fault.error = timeoutCode ? 121 : 1117;
        break;
    case 11:
        in = {"file does not open", Place::Volume, MakeFault("file-open-error", remaining), {},
              {R::OpenDeviceFailed, R::UnableToWriteFile}};
        break;
    case 12:
        in = {"file write fails", Place::Volume, MakeFault("file-write-error", remaining), {},
              {timeoutCode ? R::WriteFileCommandTimeoutFailed : R::WriteFileCommandFailed, R::UnableToWriteFile}};
        in.fault.error = timeoutCode ? 121 : 29;
        RandomOffsets(g, in.fault, fileBytes);
        break;
    case 13:
        // A failed read-back is not classed by its code: 12.
        in = {"file read fails", Place::Volume, MakeFault("file-read-error", remaining), {}, {R::ReadFileCommandFailed}};
        in.fault.error = timeoutCode ? 121 : 23;
        RandomOffsets(g, in.fault, fileBytes);
        break;
    case 14:
        in = {"file reads back wrong", Place::Volume, MakeFault("file-corrupt", remaining), {}, {R::DataCompareError}};
        RandomOffsets(g, in.fault, fileBytes);
        break;
    case 15:
        in = {"file write comes short", Place::Volume, MakeFault("short-write", remaining), {},
              {R::WriteFileCommandFailed, R::UnableToWriteFile}};
        in.fault.allowedBytes = soak::Draw(g, 0, 512 * 1024 - 1);
        RandomOffsets(g, in.fault, fileBytes);
        break;
    case 16:
        // Full inside the file's size: the file cannot be sized (0), or its marker not written.
        in = {"volume full", Place::Volume, MakeFault("disk-full", remaining), {},
              {R::ExecutionFail, R::UnableToWriteFile}};
        in.fault.offsetFirst = soak::Draw(g, 0, fileBytes - 1);
        break;
    case 17:
        in = {"file flush fails", Place::Volume, MakeFault("file-flush-error", remaining), {}, {}};
        break;
    case 18:
        in = {"file delete fails", Place::Volume, MakeFault("file-delete-error", remaining), {}, {}};
        in.mayKeepTestFile = true;
        break;
    case 19:
        in = {"files are slow", Place::Volume, MakeFault("file-delay", -1), {}, {}};
        in.fault.delayMs = static_cast<uint32_t>(soak::Draw(g, 1, 200));
        break;
    default:
        // 17, or 13 when the write's redos meet it again.
        in = {"file seek fails", Place::Volume, MakeFault("seek-error", remaining), {},
              {R::DriveSeekFailed, R::WriteFileCommandFailed}};
        RandomOffsets(g, in.fault, fileBytes);
        break;
    }
    return in;
}

// The rows that return at once, without a summary, in either test.
bool DirectReturn(uint8_t row) {
    static const Rows direct = {R::ExecutionFail,        R::ParameterListError,       R::OpenDeviceFailed,
                                R::GetDiskGeometryFailed, R::AllocateReadBufferFailed, R::AllocateWriteBufferFailed,
                                R::UnableToWriteFile,    R::AccessHistoryIsEmpty,     R::DiskSizeIsNotEnough,
                                R::ValueOutOfRange,      R::OperationIsNotAllowedInCurrentState};
    return direct.count(row) != 0;
}

// One scan on one machine.
struct ScanRun {
    std::vector<Injection> injections;
    int64_t cancelAfterMs = -1;   // -1: no cancel
    bool cancelInWrite = false;   // the cancel's time counts from the start of the write test
    uint32_t latencyMs = 0;       // every command of the drive takes this long (not a fault)
    uint32_t fileLatencyMs = 0;   // every file operation of the volume takes this long (not a fault)

    Rows Allowed(bool write) const {
        Rows rows{R::ExecutionPass};
        if (cancelAfterMs >= 0 && (write || !cancelInWrite)) rows.insert(R::UserCancel);
        for (const Injection& in : injections) {
            const Rows& more = write ? in.writeRows : in.readRows;
            rows.insert(more.begin(), more.end());
        }
        return rows;
    }
    bool MayKeepTestFile() const {
        for (const Injection& in : injections)
            if (in.mayKeepTestFile) return true;
        return false;
    }
    std::string Describe() const {
        std::string text;
        for (const Injection& in : injections) text += in.name + "; ";
        if (latencyMs) text += "commands take " + std::to_string(latencyMs) + " ms; ";
        if (fileLatencyMs) text += "file operations take " + std::to_string(fileLatencyMs) + " ms; ";
        if (cancelAfterMs >= 0)
            text += "cancel " + std::to_string(cancelAfterMs) + " ms into the " + (cancelInWrite ? "write" : "read");
        return text.empty() ? "no fault" : text;
    }
};

class ScanSoak : public ::testing::Test {
protected:
    ScanSoak() {
        record_.DevicePath = "\\\\.\\PhysicalDrive0";
        record_.BusType = "SATA";
        record_.OsVersion = kWindows7;
        InitializeCriticalSection(&dumpLock_);
        InitializeCriticalSection(&fixtureLock_);
        const char* full = std::getenv("QUILLBOX_SOAK_FULL_FILE");
        fullFile_ = full != nullptr && *full == '1';
        // Buffer dumps of compare failures go to a folder of the soak's own.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbox-soak-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dumps_ = pattern;
    }
    ~ScanSoak() override {
        DeleteCriticalSection(&dumpLock_);
        DeleteCriticalSection(&fixtureLock_);
        std::error_code ignored;
        if (!dumps_.empty()) std::filesystem::remove_all(dumps_, ignored);
    }

    sim::MachineBuilder Machine(const ScanRun& run) {
        sim::DriveConfig drive;
        drive.sectors = kDriveSectors;
        sim::MachineBuilder builder;
        builder.Disk(0, sim::BusType::Sata, drive).Volume('C', 0).VolumeSpace('C', kVolumeFree, 2 * kVolumeFree);
        if (run.latencyMs) {
            sim::Fault latency = MakeFault("delay", -1);
            latency.delayMs = run.latencyMs;
            builder.DiskFault(0, latency);
        }
        if (run.fileLatencyMs) {
            sim::Fault latency = MakeFault("file-delay", -1);
            latency.delayMs = run.fileLatencyMs;
            builder.VolumeFault('C', latency);
        }
        for (const Injection& in : run.injections) {
            if (in.place == Place::Volume)
                builder.VolumeFault('C', in.fault);
            else
                builder.DiskFault(0, in.fault);   // the disk passes a drive's faults on to its drive
        }
        return builder;
    }

    // Runs one test of the scan on its thread, as the window starts it, until its completion.
    uint8_t RunTest(const PARAM_LIST& preset) {
        params_ = preset;
        ResetReply(reply_);
        reply_.result = 0;
        bool done = false;
        reply_.onDone = [&done] { done = true; };
        new DiskAccess(&record_, device_.get(), &params_, &reply_);
        // The main thread serves the thread's hand-offs and its completion; it does not idle, so
        // only the test moves the virtual clock and a run is the same every time. The wait's
        // bound only names a thread that hangs: a run takes a second or two, and under a heavy
        // load some tens of seconds.
        const soak::RealTime waited;
        vcl::WaitServingQueue([&] { return done || waited.Seconds() > 240.0; });
        EXPECT_TRUE(done) << "the test thread did not end";
        reply_.onDone = nullptr;
        return reply_.result;
    }

    // The test's lines, for a failure's report.
    std::string Transcript() const {
        std::string text;
        for (const _MESSAGE_REPLY& line : reply_.messages) text += std::string("  | ") + line.Text.c_str() + "\n";
        return text;
    }

    int BlankLines() const {
        int n = 0;
        for (const _MESSAGE_REPLY& line : reply_.messages) n += line.Text == "  ";
        return n;
    }

    bool HasSummary(const char* firstLine) const {
        int n = 0;
        for (const _MESSAGE_REPLY& line : reply_.messages)
            n += std::string(line.Text.c_str()).rfind(firstLine, 0) == 0;
        EXPECT_LE(n, 1) << "one summary at most";
        return n == 1;
    }

    // The drive's commands that wrote its medium.
    static int MediumWrites() {
        int n = 0;
        for (const sim::CommandLogEntry& e : sim::TheMachine().FindDisk(0)->Drive().CommandLog())
            n += e.dir == sim::DataDir::Out && (e.current.command == 0x35 || e.current.command == 0xCA ||
                                               e.current.command == 0x30 || e.current.command == 0x34 ||
                                               e.current.command == 0x3D);
        return n;
    }

    void CheckEnding(const ScanRun& run, bool write, uint8_t row, const char* summaryLine) {
        const Rows allowed = run.Allowed(write);
        EXPECT_TRUE(allowed.count(row)) << (write ? "write" : "read") << " test ended with row " << int(row) << "\n"
                                        << Transcript();
        // A cancel ends a test with its summary once the test body runs (the entry point writes a
        // blank line before it, after the raw drive's IDENTIFY lines and their own blank line);
        // in the entry point's open it returns at once.
        if (row == R::UserCancel) {
            EXPECT_EQ(HasSummary(summaryLine), BlankLines() == (write ? 1 : 2)) << "a cancel's summary";
        } else if (row != R::ExceptionOccur) {
            EXPECT_EQ(HasSummary(summaryLine), !DirectReturn(row)) << "row " << int(row);
        }
    }

    std::string RunOnce(std::mt19937_64& g, double& virtualSeconds) {
        const uint64_t fileBytes = (fullFile_ ? 512 : kCiFileMiB) << 20;
        ScanRun run;
        const uint64_t count = soak::Draw(g, 0, 3);
        for (uint64_t i = 0; i < count; ++i) run.injections.push_back(DrawInjection(g, fileBytes));
        // Half the drives and volumes take time for their commands and file operations, so that
        // the read runs into its time limit and a cancel can meet either test anywhere.
        if (soak::Chance(g, 0.5)) run.latencyMs = static_cast<uint32_t>(soak::Draw(g, 100, 400));
        if (soak::Chance(g, 0.5)) run.fileLatencyMs = static_cast<uint32_t>(soak::Draw(g, 1, 30));
        // A cancel in either test, at any scale of time: during the open's waits, the first
        // commands, a redo's wait, or late in the time limit.
        if (soak::Chance(g, 0.3)) {
            run.cancelInWrite = soak::Chance(g, 0.5);
            const uint64_t decades = soak::Draw(g, 1, run.cancelInWrite ? 3 : 5);   // the write lasts seconds
            const uint64_t scale = static_cast<uint64_t>(std::pow(10.0, static_cast<double>(decades)));
            run.cancelAfterMs = static_cast<int64_t>(soak::Draw(g, 0, scale));
        }
        SCOPED_TRACE(run.Describe());

        sim::ScopedVirtualClock clock;
        sim::ScopedMachine machine(Machine(run).Build());
        // A device of the run's own, made on its clock: its generator's seed, and so the
        // extents the scan draws, are the same whenever the run is repeated.
        device_ = std::make_unique<DiskDevice>("");
        device_->SaveBufAltDir = dumps_.c_str();
        const std::filesystem::path volume = sim::TheMachine().FindVolume('C')->Folder();
        std::string userBytes(65536, '\0');
        for (char& c : userBytes) c = static_cast<char>(soak::Draw(g, 0, 255));
        {
            std::ofstream out(volume / "UserData.bin", std::ios::binary);
            out << userBytes;
        }
        const soak::FolderSnapshot before = soak::Snapshot(volume);
        const size_t handles = win32::testing::OpenHandleCount();
        const auto cancelLater = [&] {
            clock->AlarmAfter(static_cast<uint64_t>(run.cancelAfterMs), [this] { device_->Abort(); });
        };
        if (run.cancelAfterMs >= 0 && !run.cancelInWrite) cancelLater();

        const int64_t start = clock->Counter();
        std::string outcome;
        const uint8_t readRow = RunTest(ReadScanPreset(&dumpLock_, &fixtureLock_));
        CheckEnding(run, false, readRow, "Total Read Commands : ");
        outcome = "read " + std::to_string(readRow);
        if (readRow == R::ExecutionPass) {
            sim::TheMachine().FindDisk(0)->Drive().ClearCommandLog();
            PARAM_LIST write = WriteScanPreset(&dumpLock_, &fixtureLock_);
            write.testFileKiB = static_cast<int32_t>(fileBytes >> 10);
            write.sizeLimitMiB = static_cast<int32_t>(fileBytes >> 20);
            if (run.cancelAfterMs >= 0 && run.cancelInWrite) cancelLater();
            const uint8_t writeRow = RunTest(write);
            CheckEnding(run, true, writeRow, "Total Write Commands : ");
            EXPECT_EQ(MediumWrites(), 0) << "the file phase wrote the raw drive";
            outcome += ", write " + std::to_string(writeRow);
        }
        virtualSeconds = static_cast<double>(clock->Counter() - start) / sim::kCounterFrequency;
        EXPECT_EQ(win32::testing::OpenHandleCount(), handles) << "handles left open";

        // The volume as it was, but for our file and its marker when a delete failed.
        soak::FolderSnapshot after = soak::Snapshot(volume);
        if (run.MayKeepTestFile() && after.count("Test.tmp")) {
            EXPECT_TRUE(after.count("Test.tmp.rwtest")) << "a kept test file keeps its marker";
            after.erase("Test.tmp");
            after.erase("Test.tmp.rwtest");
        }
        EXPECT_EQ(after.size(), before.size()) << "files left on the volume";
        EXPECT_TRUE(after == before) << "the volume changed";
        EXPECT_EQ(after["UserData.bin"], userBytes);
        return outcome;
    }

    std::unique_ptr<DiskDevice> device_;
    _HARD_DRIVE record_;
    PARAM_LIST params_;
    REPLY_LIST reply_;
    CRITICAL_SECTION dumpLock_, fixtureLock_;
    bool fullFile_ = false;
    std::filesystem::path dumps_;
};

// The soak in eight parts that CTest runs side by side; run alone (scripts/soak.sh) the parts run
// one after the other, the same runs.
class ScanSoakPart : public ScanSoak, public ::testing::WithParamInterface<int> {};

constexpr int kParts = 8;

// Bounds: the read's 60 s and its last command, the write's three redos after 10 s each and its
// slow file operations stay well under 300 s of virtual time.
TEST_P(ScanSoakPart, ReadThenWriteEndsWithinBoundsWithARowItsFaultsGive) {
    soak::RunSoak("scan soak", 300, static_cast<uint64_t>(GetParam()), kParts, 300.0,
                  [this](std::mt19937_64& g, double& virtualSeconds) { return RunOnce(g, virtualSeconds); });
}

INSTANTIATE_TEST_SUITE_P(ScanSoak, ScanSoakPart, ::testing::Range(0, kParts),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Part" + std::to_string(info.param + 1) + "Of" + std::to_string(kParts);
                         });

}  // namespace
