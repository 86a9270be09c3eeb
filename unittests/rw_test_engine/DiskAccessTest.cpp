// The test thread: which entry point it runs, its result, its completion on the main thread,
// the progress hook it lends the device and the cancel it passes on.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "EngineFixture.h"
#include "discovery/HardDrive.h"
#include "platform/vcl/vcl.h"
#include "support/PumpUntil.h"
#include "support/TempFolder.h"
#include "rw_test_engine/DiskAccess.h"

namespace engine_test {
namespace {

using test_support::PumpUntil;

class DiskAccessTest : public EngineTest {
protected:
    DiskAccessTest() {
        record_.DevicePath = "\\\\.\\PhysicalDrive0";
        record_.BusType = "SATA";
        reply_.onDone = [this] {
            ++doneCalls_;
            doneOnMain_ = vcl::IsMainThread();
            resultSeen_ = reply_.result;
        };
    }
    // Starts a thread for `kind` and waits for its completion closure.
    void RunKind(int32_t kind, const char* testFileName = "") {
        params_.testKind = kind;
        params_.testFileName = testFileName;
        new DiskAccess(&record_, device_.get(), &params_, &reply_);
        ASSERT_TRUE(PumpUntil([this] { return doneCalls_ > 0; }));
    }
    _HARD_DRIVE record_;
    PARAM_LIST params_;
    int doneCalls_ = 0;
    bool doneOnMain_ = false;
    int resultSeen_ = -1;
};

TEST_F(DiskAccessTest, KindsOutsideOneToFourRunNothingAndStillComplete) {
    for (int32_t kind : {0, 5}) {
        doneCalls_ = 0;
        reply_.result = 0;
        RunKind(kind);
        EXPECT_EQ(resultSeen_, 0) << kind;
        EXPECT_EQ(doneCalls_, 1) << kind;
        EXPECT_TRUE(doneOnMain_);
        EXPECT_TRUE(reply_.messages.empty());
    }
}

TEST_F(DiskAccessTest, StoresTheEntryPointsResultAndCompletesOnceOnTheMainThread) {
    UseMachine(EngineMachine().DiskFault(0, OpenFault()));
    RunKind(TestKind::RandomRead);
    EXPECT_EQ(resultSeen_, ResultRow::OpenDeviceFailed);
    EXPECT_TRUE(doneOnMain_);
    // More pumping calls nothing again.
    for (int i = 0; i < 100; ++i) Application->ProcessMessages();
    EXPECT_EQ(doneCalls_, 1);
}

TEST_F(DiskAccessTest, LendsItsSynchronizeToTheDeviceWhileItRuns) {
    params_.testKind = 0;
    new DiskAccess(&record_, device_.get(), &params_, &reply_);
    // The thread cannot complete before the main thread runs its termination handler.
    EXPECT_TRUE(static_cast<bool>(device_->SyncHook));
    ASSERT_TRUE(PumpUntil([this] { return doneCalls_ > 0; }));
    EXPECT_FALSE(static_cast<bool>(device_->SyncHook)) << "cleared when the thread ends";
}

// A test started from another's completion handler (the scan starts its write test when its read
// test has passed) publishes through the main thread: the ending thread clears the device's hook
// before the handler runs, so that the hook the new thread lends stays in place.
TEST_F(DiskAccessTest, ATestStartedFromACompletionHandlerPublishesOnTheMainThread) {
    sim::Fault slow;
    slow.kind = "delay";
    slow.delayMs = 100;
    UseMachine(EngineMachine().DiskFault(0, slow));
    PARAM_LIST second;
    second.testKind = TestKind::SeqRead;
    second.startLba = 0x100;
    second.endLba = 0x10F;
    second.transferSectors = 16;
    second.passCount = 1;
    REPLY_LIST secondReply;
    std::atomic<bool> secondDone{false};
    secondReply.onDone = [&secondDone] { secondDone = true; };
    reply_.onDone = [&] {
        ++doneCalls_;
        new DiskAccess(&record_, device_.get(), &second, &secondReply);
    };
    params_.testKind = 0;
    new DiskAccess(&record_, device_.get(), &params_, &reply_);
    // The first thread's termination has run (its handler started the second test, which is still
    // reading): the device publishes through the second thread's synchronize.
    ASSERT_TRUE(PumpUntil([this] { return doneCalls_ > 0; }));
    EXPECT_TRUE(static_cast<bool>(device_->SyncHook));
    ASSERT_TRUE(PumpUntil([&secondDone] { return secondDone.load(); }));
    EXPECT_EQ(secondReply.result, ResultRow::ExecutionPass);
    EXPECT_EQ(secondReply.progressPercent, 100.0) << "published into the second test's reply";
    EXPECT_FALSE(static_cast<bool>(device_->SyncHook));
}

TEST_F(DiskAccessTest, ACancelFromTheMainThreadStopsTheRunningTest) {
    UseMachine(EngineMachine().DiskFault(0, OpenFault()));
    params_.testKind = TestKind::SeqRead;
    // The test's first wait between open attempts holds at 1.5 s until the cancel has been sent.
    std::promise<void> cancelSent;
    std::shared_future<void> sent = cancelSent.get_future().share();
    clock_->AlarmAfter(1500, [sent] { sent.wait(); });
    DiskAccess* thread = new DiskAccess(&record_, device_.get(), &params_, &reply_);
    // The object lives until its termination handler has run on this thread.
    thread->Cancel();
    EXPECT_EQ(device_->AbortFlag, 1);
    EXPECT_EQ(device_->AbortReason, ResultRow::UserCancel);
    cancelSent.set_value();
    ASSERT_TRUE(PumpUntil([this] { return doneCalls_ > 0; }));
    EXPECT_EQ(resultSeen_, ResultRow::UserCancel);
}

// ---- a cancel while the test gets ready ----

// Ten sectors from LBA 100h in transfers of four: a few commands of any kind.
void SmallRun(PARAM_LIST& p, int32_t kind) {
    p.testKind = kind;
    p.startLba = 0x100;
    p.endLba = 0x109;
    p.transferSectors = 4;
    p.passCount = 1;
    p.commandsPerPass = 3;
    p.fillRandomWords = 1;
}

// A cancel the thread takes while its test gets ready ends the test with 2 at its first check,
// whichever test it is and whenever it came before the body began: while the raw drive is sized
// by IDENTIFY before it opens, while the test file is created (its marker is the first file
// opened), while it is sized. The simulated machine holds that moment until the cancel is in.
// No medium command follows, and the test file is gone.
TEST_F(DiskAccessTest, ACancelWhileTheTestGetsReadyEndsItAtItsFirstCheck) {
    namespace fs = std::filesystem;
    const test_support::TempFolder scratch("qbx-ready");
    const fs::path held = scratch / "ready.held", release = scratch / "ready.release";
    const auto hold = [&](const char* operation, int opcode, uint64_t after) {
        sim::Fault f;
        f.kind = "hold";
        f.operation = operation;
        f.opcode = opcode;
        f.after = after;
        f.remaining = 1;
        f.heldFile = held.string();
        f.releaseFile = release.string();
        return f;
    };
    const struct {
        const char* name;
        int32_t kind;
        const char* testFile;
        sim::Fault fault;
    } cases[] = {
        {"sequential read, IDENTIFY", TestKind::SeqRead, "", hold("", 0xEC, 0)},
        {"sequential write, IDENTIFY", TestKind::SeqWrite, "", hold("", 0xEC, 0)},
        {"random read, IDENTIFY", TestKind::RandomRead, "", hold("", 0xEC, 0)},
        {"random write, IDENTIFY", TestKind::RandomWrite, "", hold("", 0xEC, 0)},
        {"random write, the file's creation", TestKind::RandomWrite, "Test.tmp", hold("open", -1, 1)},
        {"random write, the file's sizing", TestKind::RandomWrite, "Test.tmp", hold("resize", -1, 0)},
        {"sequential write, the file's sizing", TestKind::SeqWrite, "Test.tmp", hold("resize", -1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool onFile = *c.testFile != '\0';
        // A fresh machine: its drive's log holds this test's commands only.
        UseMachine(onFile ? EngineMachine().VolumeFault('C', c.fault) : EngineMachine().DiskFault(0, c.fault));
        fs::remove(held);
        fs::remove(release);
        params_ = PARAM_LIST();
        SmallRun(params_, c.kind);
        params_.testFileName = c.testFile;
        params_.testFileKiB = 256;
        reply_ = REPLY_LIST();
        doneCalls_ = 0;
        reply_.onDone = [this] {
            ++doneCalls_;
            resultSeen_ = reply_.result;
        };
        DiskAccess* thread = new DiskAccess(&record_, device_.get(), &params_, &reply_);
        ASSERT_TRUE(test_support::WaitFor([&] { return fs::exists(held); })) << "never held";
        thread->Cancel();
        std::ofstream(release) << "go\n";
        ASSERT_TRUE(PumpUntil([this] { return doneCalls_ > 0; }));
        EXPECT_EQ(resultSeen_, ResultRow::UserCancel);
        int mediumCommands = 0;
        for (const sim::CommandLogEntry& e : sim::TheMachine().FindDisk(0)->Drive().CommandLog())
            mediumCommands += e.current.command == 0x25 || e.current.command == 0x35;
        EXPECT_EQ(mediumCommands, 0);
        EXPECT_FALSE(Exists("C:\\Test.tmp"));
        EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
    }
}

// A cancel asked for before the thread was created belongs to none of its tests: the thread
// drops it, and its test runs to its end. Once the thread has ended, a test called without one
// drops a leftover cancel at its start again.
TEST_F(DiskAccessTest, ACancelFromBeforeTheThreadIsDropped) {
    SmallRun(params_, TestKind::RandomRead);
    device_->Abort();
    RunKind(TestKind::RandomRead);
    EXPECT_EQ(resultSeen_, ResultRow::ExecutionPass);
    EXPECT_EQ(reply_.progressPercent, 100.0);

    device_->Abort();
    EXPECT_EQ(CommandRunner::RadnomRead(*device_, drive_, params_, reply_), ResultRow::ExecutionPass);
}

TEST_F(DiskAccessTest, WithoutADeviceNothingRunsAndCancelDoesNothing) {
    params_.testKind = TestKind::RandomWrite;
    DiskAccess* thread = new DiskAccess(&record_, nullptr, &params_, &reply_);
    thread->Cancel();
    ASSERT_TRUE(PumpUntil([this] { return doneCalls_ > 0; }));
    EXPECT_EQ(resultSeen_, 0);
    EXPECT_EQ(device_->AbortFlag, 0);
}

TEST_F(DiskAccessTest, AnExceptionOfTheCompletionClosureEndsInTheThread) {
    params_.testKind = 0;
    std::atomic<bool> thrown{false};
    reply_.onDone = [&thrown] {
        thrown = true;
        throw Exception("window failed");
    };
    new DiskAccess(&record_, device_.get(), &params_, &reply_);
    ASSERT_TRUE(PumpUntil([&thrown] { return thrown.load(); }));
}

TEST(TestDriveValues, PointIntoTheDriveRecord) {
    _HARD_DRIVE record;
    record.DevicePath = "\\\\?\\ide#disk0";
    record.DiskInstanceId = "IDE\\DISK0";
    record.IdeCommandBase = 0x1234'0000'01F0ULL;
    record.IdeControlBase = 0x3F6;
    record.IsMaster = 1;
    record.OsVersion = 61;
    const TestDrive drive = TestDriveOf(record, BusFlagsOf("USB"));
    EXPECT_EQ(drive.devicePath, "\\\\?\\ide#disk0");
    EXPECT_EQ(drive.diskInstanceId, "IDE\\DISK0");
    EXPECT_EQ(drive.route.ideCommandBase, 0x1F0u) << "low 32 bits";
    EXPECT_EQ(drive.route.ideControlBase, 0x3F6u);
    EXPECT_EQ(drive.route.isMaster, 1);
    EXPECT_EQ(drive.route.osVersion, 61u);
    EXPECT_EQ(drive.route.isUsbOrSas, 1);
    EXPECT_EQ(drive.route.scsiAddress, &record.ScsiAddress);
    EXPECT_EQ(drive.route.currentTaskFileOut, reinterpret_cast<uint8_t*>(&record.CurrentTaskFile));
    EXPECT_EQ(drive.route.previousTaskFileOut, reinterpret_cast<uint8_t*>(&record.PreviousTaskFile));
}

}  // namespace
}  // namespace engine_test
