// DIAGNOSTIC SCAN, headless, with the real test engine on simulated drives and the virtual clock:
// the read test that fails (one fault each) and stops the scan, cancels, the rings' steps on the
// scan timer, the busy gate while a test runs, and a close request during a scan.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/vcl/MessageLoop.h"
#include "rw_test_engine/DiskAccess.h"
#include "unittests/support/PumpUntil.h"
#include "unittests/support/TempFolder.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

namespace fs = std::filesystem;

constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kGrey = 0x808080;

std::string CaptionOf(TLabel* label) { return AnsiString(label->Caption).str(); }

sim::Fault DriveFault(const char* kind, int opcode = -1) {
    sim::Fault f;
    f.kind = kind;
    f.opcode = opcode;
    return f;
}

class ScanTest : public ToolboxTest {
protected:
    // The brand drive under test with its volume C:, and another maker's drive beside it. A read
    // of the brand drive takes 250 ms, so that the read test ends by its time limit (after about
    // 240 reads) and a test can act while it runs.
    sim::MachineBuilder ScanMachine() {
        sim::Fault slowReads = DriveFault("delay", 0x25);
        slowReads.delayMs = 250;
        return sim::MachineBuilder()
            .Disk(0, sim::BusType::Sata, BrandDrive())
            .DiskFault(0, slowReads)
            .Volume('C', 0)
            .VolumeSpace('C', 100ull << 30, 200ull << 30)
            .Disk(1, sim::BusType::Sata, OtherDrive())
            .Volume('D', 1);
    }

    sim::AtaDrive& Drive(int number) { return Machine().FindDisk(number)->Drive(); }
    fs::path TestFile() { return Machine().FindVolume('C')->Folder() / "Test.tmp"; }

    // The scan link clicked, as the user does.
    void ClickScan() { Form().lbScan->OnClick(Form().lbScan); }

    // Serves the main thread's queue and timers until `done` holds; false after a minute of real
    // time (longer in the sanitizer builds). The loop does not idle, so only the drive's slow reads move the virtual clock and the
    // read test's minute passes with its reads, however the threads are scheduled.
    template <class F>
    bool PumpUntil(F done) {
        return test_support::PumpPendingUntil(done);
    }
    // A window on the scan machine whose scan has passed its read test and is writing.
    TfrmMainForm& StartAndPassTheRead() {
        UseMachine(ScanMachine());
        TfrmMainForm& form = MakeForm();
        ClickScan();
        EXPECT_TRUE(PumpUntil([&] { return form.BusyMode() != bmReadScan; }));
        EXPECT_TRUE(
            PumpUntil([&] { return form.BusyMode() != bmWriteScan || form.ScanReply().progressPercent > 0; }));
        return form;
    }
    bool PumpUntilIdle() {
        return PumpUntil([this] { return Form().BusyMode() == bmIdle; });
    }
    // Starts a scan and serves it until its read test has passed and handed its end to the
    // main thread, which has not served it yet: its last progress (100 %) shown, the test runs
    // its summary without the main thread and ends. The scan is still in its read test.
    void StartUntilTheReadHasEnded() {
        ClickScan();
        ASSERT_TRUE(PumpUntil([&] { return Form().ScanReply().progressPercent >= 100.0; }));
        ASSERT_TRUE(test_support::WaitFor([] { return vcl::QueuedCalls() > 0; })) << "the read test did not end";
        ASSERT_EQ(Form().BusyMode(), bmReadScan);
    }
    // Until the running read test has published some progress (it is under way).
    bool PumpUntilReading() {
        return PumpUntil([this] { return Form().BusyMode() != bmReadScan || Form().ScanReply().progressPercent > 0; });
    }

    // The window is idle again with the scan link ready for the next scan.
    void ExpectLinksBack() {
        TfrmMainForm& form = Form();
        EXPECT_EQ(form.BusyMode(), bmIdle);
        EXPECT_EQ(form.lbScan->Tag, 0);
        EXPECT_TRUE(form.lbScan->Visible);
        EXPECT_EQ(CaptionOf(form.lbScanW), LoadStr(30049).str());
        EXPECT_EQ(form.lbScanW->Font->Color, kWhite);
        EXPECT_EQ(form.lbScanW->Left, CentredOver(form.lbScanW, form.imgT6h));
        EXPECT_TRUE(form.lbClose->Visible);
        EXPECT_TRUE(form.lbFormat->Visible);
        EXPECT_TRUE(form.lbUpdate->Visible);
        EXPECT_TRUE(form.cboDrives->Enabled);
        EXPECT_FALSE(form.tmrScan->Enabled);
        EXPECT_FALSE(form.pgRead->Enabled);
        EXPECT_FALSE(form.pgWrite->Enabled);
    }

    // The write test never ran: no write reached the drive and no test file is left.
    void ExpectNoWriteTest() {
        for (const sim::CommandLogEntry& e : Drive(0).CommandLog())
            EXPECT_TRUE(e.current.command != 0x35 && e.current.command != 0xCA) << "a write reached the drive";
        EXPECT_FALSE(fs::exists(TestFile()));
        EXPECT_FALSE(fs::exists(TestFile().string() + ".rwtest"));
    }
};

// The click: the link turns into "Cancel", both rings reset to 0 in the start colours, the read
// test runs on the selected drive with the read preset and the window's two test locks, the
// other action links, the close link and the combo are out of reach.
TEST_F(ScanTest, StartingAScan) {
    UseMachine(ScanMachine());
    TfrmMainForm& form = MakeForm();
    form.pgRead->Position = 100;  // as a finished scan leaves it
    form.pgWrite->Appearance->ProgressSegmentColor = kGreen;
    EXPECT_TRUE(form.btnTab1->Down) << "the first tab is shown pressed";
    ClickScan();

    EXPECT_EQ(form.BusyMode(), bmReadScan);
    EXPECT_EQ(form.lbScan->Tag, 1);
    EXPECT_TRUE(form.lbScan->Visible);
    EXPECT_EQ(CaptionOf(form.lbScanW), LoadStr(30051).str());
    EXPECT_EQ(form.lbScanW->Left, CentredOver(form.lbScanW, form.imgT6h));
    for (TAdvCircularProgress* ring : {form.pgRead, form.pgWrite}) {
        EXPECT_EQ(ring->Position, 0);
        EXPECT_EQ(ring->Appearance->ActiveSegmentColor, 0xFFFF00);
        EXPECT_EQ(ring->Appearance->InActiveSegmentColor, 0x363636);
        EXPECT_EQ(ring->Appearance->ProgressSegmentColor, 0x00FF00);
        EXPECT_EQ(ring->Appearance->TransitionSegmentColor, 0x800000);
    }
    EXPECT_TRUE(form.pgRead->Enabled);
    EXPECT_FALSE(form.pgWrite->Enabled);
    EXPECT_TRUE(form.tmrScan->Enabled);
    EXPECT_EQ(form.tmrScan->Interval, 450u);
    EXPECT_EQ(CaptionOf(form.lbRRet), "SCANNING");
    EXPECT_EQ(CaptionOf(form.lbWRet), "WAITING");
    EXPECT_EQ(form.lbRRet->Font->Color, kWhite);
    EXPECT_EQ(form.lbRRet->Left, CentredOver(form.lbRRet, form.pgRead));
    EXPECT_EQ(form.lbWRet->Left, CentredOver(form.lbWRet, form.pgWrite));
    EXPECT_FALSE(form.lbClose->Visible);
    EXPECT_FALSE(form.lbFormat->Visible);
    EXPECT_FALSE(form.lbUpdate->Visible);
    EXPECT_FALSE(form.cboDrives->Enabled);

    const PARAM_LIST& p = form.ScanParams();
    EXPECT_EQ(p.testKind, TestKind::RandomRead);
    EXPECT_EQ(p.timeLimitSeconds, 60);
    EXPECT_TRUE(p.testFileName.IsEmpty());
    EXPECT_NE(p.dumpLock, nullptr);
    EXPECT_NE(p.fixtureLock, nullptr);
    EXPECT_NE(p.dumpLock, p.fixtureLock);

    ClickScan();
    ASSERT_TRUE(PumpUntilIdle());
    // A click with no drive selected starts nothing.
    form.cboDrives->ItemIndex = -1;
    ClickScan();
    EXPECT_EQ(form.BusyMode(), bmIdle);
    EXPECT_EQ(form.lbScan->Tag, 0);
}

// Both tests pass: the read ring full and all green with "PASS" as soon as the read test has
// passed, the write test then on the same drive with the write preset; at the end both rings
// full and green, both labels "PASS", the links back, and no test file left on C:.
TEST_F(ScanTest, BothTestsPass) {
    UseMachine(ScanMachine());
    TfrmMainForm& form = MakeForm();
    ClickScan();
    ASSERT_TRUE(PumpUntil([&] { return form.BusyMode() != bmReadScan; }));
    ASSERT_EQ(form.BusyMode(), bmWriteScan);
    const PARAM_LIST& p = form.ScanParams();
    EXPECT_EQ(p.testKind, TestKind::RandomWrite);
    EXPECT_EQ(p.testFileName.str(), "Test.tmp");
    EXPECT_EQ(p.testFileKiB, 524288);
    EXPECT_EQ(form.CurrentDrive(), &form.Drives()[0]);
    EXPECT_EQ(CaptionOf(form.lbWRet), "SCANNING");
    EXPECT_TRUE(form.pgWrite->Enabled);
    EXPECT_TRUE(form.tmrScan->Enabled);
    EXPECT_FALSE(form.lbScan->Visible && form.lbClose->Visible);

    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(form.ScanReply().result, ResultRow::ExecutionPass);
    for (TLabel* label : {form.lbRRet, form.lbWRet}) {
        EXPECT_EQ(CaptionOf(label), "PASS");
        EXPECT_EQ(label->Font->Color, kGreen);
    }
    EXPECT_EQ(form.lbRRet->Left, CentredOver(form.lbRRet, form.pgRead));
    EXPECT_EQ(form.lbWRet->Left, CentredOver(form.lbWRet, form.pgWrite));
    for (TAdvCircularProgress* ring : {form.pgRead, form.pgWrite}) {
        EXPECT_EQ(ring->Position, 100);
        const TProgressAppearance& colours = *ring->Appearance;
        for (TColor c : {colours.GetActiveSegmentColor(), colours.GetInActiveSegmentColor(),
                         colours.GetProgressSegmentColor(), colours.GetTransitionSegmentColor()})
            EXPECT_EQ(c, kGreen);
    }
    ExpectLinksBack();
    EXPECT_FALSE(fs::exists(TestFile()));
    EXPECT_FALSE(fs::exists(TestFile().string() + ".rwtest"));
}

// A cancel during the write test: the read label keeps "PASS", the write label shows "User
// Cancel" in red, and the test file is gone.
TEST_F(ScanTest, CancelDuringTheWriteTest) {
    TfrmMainForm& form = StartAndPassTheRead();
    ASSERT_EQ(form.BusyMode(), bmWriteScan);
    EXPECT_TRUE(fs::exists(TestFile()));
    ClickScan();
    EXPECT_FALSE(form.lbScan->Visible);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(CaptionOf(form.lbRRet), "PASS");
    EXPECT_EQ(form.pgRead->Position, 100);
    EXPECT_EQ(CaptionOf(form.lbWRet), "User Cancel");
    EXPECT_EQ(form.lbWRet->Font->Color, kRed);
    ExpectLinksBack();
    EXPECT_FALSE(fs::exists(TestFile()));
    EXPECT_FALSE(fs::exists(TestFile().string() + ".rwtest"));
}

// A read test that fails: its row's message in red over the read ring, "STOP" over the write
// ring, no write test, the links back.
TEST_F(ScanTest, AFailingReadStopsTheScan) {
    sim::Fault seek;
    seek.kind = "seek-error";
    const struct {
        const char* name;
        sim::Fault fault;
        uint8_t row;
    } cases[] = {
        {"read error", DriveFault("ata-error", 0x25), ResultRow::ReadFileCommandFailed},
        {"timeout", DriveFault("timeout", 0x25), ResultRow::ReadFileCommandFailed},
        {"seek failure", seek, ResultRow::DriveSeekFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(ScanMachine().DiskFault(0, c.fault));
        TfrmMainForm& form = MakeForm();
        ClickScan();
        ASSERT_TRUE(PumpUntilIdle());
        EXPECT_EQ(form.ScanReply().result, c.row);
        EXPECT_EQ(CaptionOf(form.lbRRet), ResultMessageTable[c.row].Message);
        EXPECT_EQ(form.lbRRet->Font->Color, kRed);
        EXPECT_EQ(form.lbRRet->Left, CentredOver(form.lbRRet, form.pgRead));
        // The message stands inside the ring's hole rather than run over it.
        EXPECT_LE(std::hypot(form.lbRRet->Width / 2.0, form.lbRRet->Height / 2.0), form.pgRead->HoleRadius());
        EXPECT_GT(form.lbRRet->Top, form.pgRead->Top);
        EXPECT_LT(form.lbRRet->Top + form.lbRRet->Height, form.pgRead->Top + form.pgRead->Height);
        EXPECT_EQ(CaptionOf(form.lbWRet), "STOP");
        EXPECT_EQ(form.lbWRet->Font->Color, kWhite);
        EXPECT_EQ(form.lbWRet->Left, CentredOver(form.lbWRet, form.pgWrite));
        EXPECT_EQ(form.pgWrite->Position, 0);
        ExpectLinksBack();
        ExpectNoWriteTest();
    }
}

// A cancel during the read test: the link greys and hides at once, the timer stops; the test
// ends with "User Cancel" in red, the write ring "STOP", no write test.
TEST_F(ScanTest, CancelDuringTheReadTest) {
    UseMachine(ScanMachine());
    TfrmMainForm& form = MakeForm();
    ClickScan();
    ASSERT_TRUE(PumpUntilReading());
    ASSERT_EQ(form.BusyMode(), bmReadScan);
    ClickScan();
    EXPECT_EQ(form.lbScanW->Font->Color, kGrey);
    EXPECT_FALSE(form.lbScan->Visible);
    EXPECT_FALSE(form.tmrScan->Enabled);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(form.ScanReply().result, ResultRow::UserCancel);
    EXPECT_EQ(CaptionOf(form.lbRRet), "User Cancel");
    EXPECT_EQ(form.lbRRet->Font->Color, kRed);
    EXPECT_EQ(CaptionOf(form.lbWRet), "STOP");
    ExpectLinksBack();
    ExpectNoWriteTest();
}

// The rings take the test's progress at every third tick of the 450 ms scan timer only, as
// whole percents. The test thread publishes its progress on the main thread, so the percent
// stands still while these ticks run.
TEST_F(ScanTest, TheRingMovesAtEveryThirdTick) {
    UseMachine(ScanMachine());
    TfrmMainForm& form = MakeForm();
    ClickScan();
    ASSERT_TRUE(PumpUntil([&] { return form.ScanReply().progressPercent >= 1 || form.BusyMode() != bmReadScan; }));
    ASSERT_EQ(form.BusyMode(), bmReadScan);
    // To the start of a round of three ticks.
    for (int i = 0; i < 3 && form.ScanTicks() != 0; ++i) form.tmrScanTimer(form.tmrScan);
    ASSERT_EQ(form.ScanTicks(), 0);
    for (int round = 0; round < 2; ++round) {
        form.pgRead->Position = -1;
        form.tmrScanTimer(form.tmrScan);
        form.tmrScanTimer(form.tmrScan);
        EXPECT_EQ(form.pgRead->Position, -1) << "moved before the third tick";
        form.tmrScanTimer(form.tmrScan);
        EXPECT_EQ(form.pgRead->Position, static_cast<int>(form.ScanReply().progressPercent));
        EXPECT_EQ(form.ScanTicks(), 0);
    }
    EXPECT_EQ(form.pgWrite->Position, 0);

    // On the message loop the timer moves the ring while the test reads.
    form.pgRead->Position = 0;
    ASSERT_TRUE(PumpUntil([&] { return form.pgRead->Position > 0 || form.BusyMode() != bmReadScan; }));
    EXPECT_EQ(form.BusyMode(), bmReadScan);
    ClickScan();
    ASSERT_TRUE(PumpUntilIdle());
}

// While a test runs the window sends no drive command of its own: the 600 000 ms refresh, a
// device change, SIGN IN and the tray's firmware update all come and go without a command (and
// nothing is started); the device change is scanned once, after the scan.
TEST_F(ScanTest, TheWindowSendsNoCommandWhileATestRuns) {
    UseMachine(ScanMachine());
    TfrmMainForm& form = MakeForm();
    Drive(0).ClearCommandLog();
    Drive(1).ClearCommandLog();
    win32::testing::TakeShellExecutes();
    TakeDialogs();
    // A stick arrives as the scan starts: the machine changes before the test thread runs (the
    // simulated machine's disk list is not for changing under a running transfer), and the
    // window hears of it while the test reads.
    sim::PlugDevices(Machine(), sim::MachineBuilder().Disk(3, sim::BusType::Usb, OtherDrive("STICK0001")).Volume('F', 3).Plan());
    ClickScan();
    ASSERT_TRUE(PumpUntilReading());
    ASSERT_EQ(form.BusyMode(), bmReadScan);

    form.tmrLifeTimer(form.tmrLife);
    form.lbRegisterClick(form.lbRegister);
    form.FWUpdate1Click(form.FWUpdate1);
    Pump(10);
    ASSERT_NE(form.BusyMode(), bmIdle) << "the scan ended before the events were all in";
    EXPECT_TRUE(form.RescanPending());
    EXPECT_EQ(Items().size(), 2u);
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
    EXPECT_TRUE(TakeDialogs().empty());

    ClickScan();
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_FALSE(form.RescanPending());
    EXPECT_EQ(Items().size(), 3u) << "the change is scanned after the scan";

    // The drive under test saw the tests' commands (IDENTIFY, reads) and only after the last of
    // them the window's own (the rescan and the refresh); the other drive only the one rescan.
    const std::set<uint8_t> testCommands = {0xEC, 0x25};
    const std::vector<sim::CommandLogEntry> log = Drive(0).CommandLog();
    size_t lastTest = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].dir == sim::DataDir::In && log[i].current.command == 0x25) lastTest = i;
    for (size_t i = 0; i < lastTest; ++i)
        EXPECT_TRUE(testCommands.count(log[i].current.command)) << "command " << std::hex << int(log[i].current.command);
    size_t identifies = 0;
    for (const sim::CommandLogEntry& e : Drive(1).CommandLog()) identifies += e.current.command == 0xEC;
    EXPECT_EQ(identifies, 1u);
}

// A close request (the tray's "Close Quillbox") during the read test: the test is cancelled, the
// window waits for it, starts no write test and closes after the scan's end steps.
TEST_F(ScanTest, CloseDuringTheReadTestCancelsAndWaits) {
    UseMachine(ScanMachine());
    TfrmMainForm& form = MakeForm();
    ClickScan();
    ASSERT_TRUE(PumpUntilReading());
    ASSERT_EQ(form.BusyMode(), bmReadScan);
    form.CloseQuillbox1Click(form.CloseQuillbox1);
    EXPECT_TRUE(form.Visible) << "closed under a running test";
    EXPECT_TRUE(form.ClosePending());
    EXPECT_FALSE(form.lbScan->Visible);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(CaptionOf(form.lbRRet), "User Cancel");
    EXPECT_FALSE(form.ClosePending());
    EXPECT_FALSE(form.Visible) << "not closed after the scan";
    ExpectNoWriteTest();
}

// The same during the write test: the write test stops, the window closes after it, and neither
// the test file nor its marker stays.
TEST_F(ScanTest, CloseDuringTheWriteTestCancelsAndWaits) {
    TfrmMainForm& form = StartAndPassTheRead();
    ASSERT_EQ(form.BusyMode(), bmWriteScan);
    form.CloseQuillbox1Click(form.CloseQuillbox1);
    EXPECT_TRUE(form.Visible) << "closed under a running test";
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(CaptionOf(form.lbWRet), "User Cancel");
    EXPECT_FALSE(form.Visible) << "not closed after the scan";
    EXPECT_FALSE(fs::exists(TestFile()));
    EXPECT_FALSE(fs::exists(TestFile().string() + ".rwtest"));
}

// A cancel or a close that comes when the read test has already passed (its thread is ending and
// its pass not yet shown): the read shows "PASS", no write test starts, the write ring "STOP";
// after the close the window closes.
TEST_F(ScanTest, ACancelOrCloseAfterTheReadHasPassedStartsNoWriteTest) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        UseMachine(ScanMachine());
        TfrmMainForm& form = MakeForm();
        // The request comes after the read test's end, before that end is served.
        ASSERT_NO_FATAL_FAILURE(StartUntilTheReadHasEnded());
        if (close)
            form.CloseQuillbox1Click(form.CloseQuillbox1);
        else
            ClickScan();
        ASSERT_TRUE(PumpUntilIdle());
        EXPECT_EQ(form.ScanReply().result, ResultRow::ExecutionPass);
        EXPECT_EQ(CaptionOf(form.lbRRet), "PASS");
        EXPECT_EQ(CaptionOf(form.lbWRet), "STOP");
        EXPECT_EQ(form.pgWrite->Position, 0);
        ExpectLinksBack();
        ExpectNoWriteTest();
        EXPECT_EQ(form.Visible, !close);
    }
}

// The cancel of one scan never reaches the next: after a cancel that came as the read test
// passed, the next scan runs its read test and then its write test.
TEST_F(ScanTest, TheScanAfterALateCancelRunsBothTests) {
    UseMachine(ScanMachine());
    TfrmMainForm& form = MakeForm();
    ASSERT_NO_FATAL_FAILURE(StartUntilTheReadHasEnded());
    ClickScan();
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(CaptionOf(form.lbWRet), "STOP");

    ClickScan();
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(form.ScanParams().testKind, TestKind::RandomWrite) << "the write test did not start";
    EXPECT_EQ(CaptionOf(form.lbRRet), "PASS");
    EXPECT_EQ(CaptionOf(form.lbWRet), "PASS");
}

// ---- a cancel while a test gets ready ----

// A hold of the simulated machine on one moment of a test's preparation: the test thread stands
// there, with the clock, until the test releases it. Its files lie in a folder of the test's own.
class GettingReady : public ScanTest {
protected:
    sim::Fault Hold(const char* operation, int opcode, uint64_t after, uint64_t offsetFirst = 0) const {
        sim::Fault f;
        f.kind = "hold";
        f.operation = operation;
        f.opcode = opcode;
        f.after = after;
        f.offsetFirst = offsetFirst;
        f.remaining = 1;
        f.armFile = (scratch_ / "ready.arm").string();
        f.heldFile = (scratch_ / "ready.held").string();
        f.releaseFile = (scratch_ / "ready.release").string();
        return f;
    }
    void Arm() const { std::ofstream(scratch_ / "ready.arm") << "armed\n"; }
    bool Held() { return PumpUntil([&] { return fs::exists(scratch_ / "ready.held"); }); }
    void Release() const { std::ofstream(scratch_ / "ready.release") << "go\n"; }

    test_support::TempFolder scratch_{"qbx-ready"};
};

// The user's Cancel, or the session's end, while the write test makes its test file (creates it:
// the second file it opens, after its marker; sizes it to 512 MiB): the window has taken the
// cancel, so the write test ends with "User Cancel" at its first check and never writes; no
// PASS, no test file left, and after the session's end the window closes.
TEST_F(GettingReady, ACancelWhileTheWriteTestMakesItsFileEndsIt) {
    const struct {
        const char* name;
        const char* operation;
        uint64_t after;
        bool sessionEnds;
    } cases[] = {
        {"Cancel, creation", "open", 1, false},
        {"Cancel, sizing", "resize", 0, false},
        {"session's end, creation", "open", 1, true},
        {"session's end, sizing", "resize", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : {"ready.arm", "ready.held", "ready.release"}) fs::remove(scratch_ / file);
        Application->ResetTerminated();
        // A resize to a length of 0 (a file truncated as it is created) is not the sizing.
        const bool sizing = std::string(c.operation) == "resize";
        UseMachine(ScanMachine().VolumeFault('C', Hold(c.operation, -1, c.after, sizing ? 1 : 0)));
        TfrmMainForm& form = MakeForm();
        Arm();
        ClickScan();
        ASSERT_TRUE(Held()) << "the write test never got ready";
        ASSERT_EQ(form.BusyMode(), bmWriteScan);
        EXPECT_EQ(CaptionOf(form.lbRRet), "PASS");
        if (c.sessionEnds)
            Application->EndSession();
        else
            ClickScan();
        EXPECT_FALSE(form.lbScan->Visible) << "the cancel was not taken";
        Release();
        ASSERT_TRUE(PumpUntilIdle());
        EXPECT_EQ(form.ScanReply().result, ResultRow::UserCancel);
        EXPECT_EQ(CaptionOf(form.lbWRet), "User Cancel");
        EXPECT_EQ(form.lbWRet->Font->Color, kRed);
        EXPECT_EQ(form.ScanReply().totals.WriteBytes(), 0u) << "the write test wrote";
        EXPECT_EQ(form.Visible, !c.sessionEnds);
        EXPECT_FALSE(fs::exists(TestFile()));
        EXPECT_FALSE(fs::exists(TestFile().string() + ".rwtest"));
    }
    Application->ResetTerminated();
}

// The user's Cancel while the read test gets its target ready (IDENTIFY sizes the raw drive
// before it opens): the read test ends with "User Cancel" before its first read, and no write
// test follows.
TEST_F(GettingReady, ACancelWhileTheReadTestOpensItsTargetEndsIt) {
    UseMachine(ScanMachine().DiskFault(0, Hold("", 0xEC, 0)));
    TfrmMainForm& form = MakeForm();
    Drive(0).ClearCommandLog();
    Arm();  // after the window's own IDENTIFY
    ClickScan();
    ASSERT_TRUE(Held()) << "the read test never got ready";
    ClickScan();
    EXPECT_FALSE(form.lbScan->Visible) << "the cancel was not taken";
    Release();
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(form.ScanReply().result, ResultRow::UserCancel);
    EXPECT_EQ(CaptionOf(form.lbRRet), "User Cancel");
    EXPECT_EQ(form.lbRRet->Font->Color, kRed);
    EXPECT_EQ(CaptionOf(form.lbWRet), "STOP");
    int reads = 0;
    for (const sim::CommandLogEntry& e : Drive(0).CommandLog()) reads += e.current.command == 0x25;
    EXPECT_EQ(reads, 0);
    ExpectLinksBack();
    ExpectNoWriteTest();
}

// ---- a result belongs to its drive ----

// Everything the DIAGNOSTIC SCAN tab shows of a scan: both rings and both result labels.
std::string TabLook(TfrmMainForm& form) {
    std::ostringstream look;
    for (TAdvCircularProgress* ring : {form.pgRead, form.pgWrite}) {
        const TProgressAppearance& c = *ring->Appearance;
        look << ring->Name.c_str() << " " << ring->Position << (ring->Enabled ? " on " : " off ") << std::hex
             << c.GetActiveSegmentColor() << " " << c.GetInActiveSegmentColor() << " " << c.GetProgressSegmentColor()
             << " " << c.GetTransitionSegmentColor() << std::dec << "\n";
    }
    for (TLabel* label : {form.lbRRet, form.lbWRet})
        look << label->Name.c_str() << " [" << CaptionOf(label) << "] " << std::hex << label->Font->Color << std::dec
             << " " << label->Font->Height << " " << label->Left << "," << label->Top << " " << label->Width << "x"
             << label->Height << (label->WordWrap ? " wrapped" : "") << (label->Visible ? "" : " hidden") << "\n";
    return look.str();
}

// Another drive chosen in the combo: the tab goes back to its look before any scan, and choosing
// the scanned drive again does not bring the result back; a result stays while its drive is the
// one chosen. So for a read that fails at once (its ring empty) and for a scan that passed (both
// rings full and green): neither ring stays full.
TEST_F(ScanTest, ChoosingAnotherDriveClearsTheResult) {
    const struct {
        const char* name;
        sim::MachineBuilder machine;
        bool passes;
    } cases[] = {
        {"the read fails", ScanMachine().DiskFault(0, DriveFault("ata-error", 0x25)), false},
        {"both tests pass", ScanMachine(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(c.machine);
        TfrmMainForm& form = MakeForm();
        const std::string before = TabLook(form);
        EXPECT_EQ(CaptionOf(form.lbRRet), "STOP");
        ClickScan();
        ASSERT_TRUE(PumpUntilIdle());
        if (c.passes) {
            ASSERT_EQ(CaptionOf(form.lbWRet), "PASS");
            for (TAdvCircularProgress* ring : {form.pgRead, form.pgWrite}) {
                ASSERT_EQ(ring->Position, 100);
                ASSERT_EQ(ring->Appearance->GetActiveSegmentColor(), kGreen);
            }
        } else {
            ASSERT_EQ(CaptionOf(form.lbRRet), ResultMessageTable[ResultRow::ReadFileCommandFailed].Message);
        }
        const std::string shown = TabLook(form);
        ASSERT_NE(shown, before);

        form.cboDrives->ChooseItem(0);  // the same drive again
        EXPECT_EQ(TabLook(form), shown);
        form.cboDrives->ChooseItem(1);
        EXPECT_EQ(TabLook(form), before);
        form.cboDrives->ChooseItem(0);
        EXPECT_EQ(TabLook(form), before) << "the result came back with its drive";
    }
}

// A rescan keeps the result while the item it selects is the scanned drive (by serial number and
// model): a stick that arrives keeps it; the scanned drive leaving, another drive of the same
// serial number but another model in its place, or two look-alikes of it elsewhere (one of them
// the item selected, neither the scanned drive), clears it.
TEST_F(ScanTest, ARescanKeepsTheResultOnlyForTheScannedDrive) {
    const struct {
        const char* name;
        std::function<void(sim::Machine&)> change;
        bool kept;
    } cases[] = {
        {"a stick arrives", [](sim::Machine& m) { sim::PlugDevices(m, Stick()); }, true},
        {"the scanned drive leaves", [](sim::Machine& m) { sim::UnplugDisk(m, 0); }, false},
        {"the same serial number, another model",
         [](sim::Machine& m) {
             sim::UnplugDisk(m, 0);
             sim::DriveConfig twin = BrandDrive();
             twin.model = "KORVANE KS3 512GB";
             sim::PlugDevices(m, sim::MachineBuilder().Disk(0, sim::BusType::Sata, twin).Volume('C', 0).Plan());
         },
         false},
        {"the scanned drive leaves, two look-alikes arrive elsewhere",
         [](sim::Machine& m) {
             sim::UnplugDisk(m, 0);
             sim::UnplugDisk(m, 1);
             sim::PlugDevices(m, sim::MachineBuilder()
                                     .Disk(5, sim::BusType::Sata, BrandDrive())
                                     .Volume('C', 5)
                                     .Disk(6, sim::BusType::Usb, BrandDrive())
                                     .Volume('F', 6)
                                     .Plan());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(ScanMachine().DiskFault(0, DriveFault("ata-error", 0x25)));
        TfrmMainForm& form = MakeForm();
        const std::string before = TabLook(form);
        ClickScan();
        ASSERT_TRUE(PumpUntilIdle());
        const std::string failed = TabLook(form);
        ASSERT_NE(failed, before);
        const std::vector<std::string> items = Items();
        c.change(Machine());
        ASSERT_TRUE(PumpUntil([&] { return Items() != items; })) << "no rescan";
        Pump(100);
        EXPECT_EQ(form.cboDrives->ItemIndex, 0);
        EXPECT_EQ(TabLook(form), c.kept ? failed : before);
    }
}

// Twins: two brand drives that report the same serial number and model, A (item 0, C:) and B
// (item 1, D:). A rescan (which selects item 0) keeps a result only when that item is the
// scanned drive on its own path: B's result never passes to its twin A, and once the scanned
// drive's path is gone the result goes, whether its twin stays alone or the scanned drive comes
// back elsewhere beside it.
TEST_F(ScanTest, ARescanTellsTwinsApart) {
    const struct {
        const char* name;
        int scanned;  // the item scanned
        std::function<void(sim::Machine&)> change;
        bool kept;
    } cases[] = {
        {"A scanned, a stick arrives", 0, [](sim::Machine& m) { sim::PlugDevices(m, Stick()); }, true},
        {"B scanned, a stick arrives", 1, [](sim::Machine& m) { sim::PlugDevices(m, Stick()); }, false},
        {"B scanned, B leaves", 1, [](sim::Machine& m) { sim::UnplugDisk(m, 1); }, false},
        {"A scanned, A back on another path", 0,
         [](sim::Machine& m) {
             sim::UnplugDisk(m, 0);
             sim::PlugDevices(m, sim::MachineBuilder().Disk(5, sim::BusType::Sata, BrandDrive()).Volume('C', 5).Plan());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::Fault failingRead = DriveFault("ata-error", 0x25);
        UseMachine(sim::MachineBuilder()
                       .Disk(0, sim::BusType::Sata, BrandDrive())
                       .DiskFault(0, failingRead)
                       .Volume('C', 0)
                       .Disk(1, sim::BusType::Sata, BrandDrive())
                       .DiskFault(1, failingRead)
                       .Volume('D', 1));
        TfrmMainForm& form = MakeForm();
        ASSERT_EQ(Items().size(), 2u);
        const std::string before = TabLook(form);
        form.cboDrives->ChooseItem(c.scanned);
        for (int disk : {0, 1}) Drive(disk).ClearCommandLog();
        ClickScan();
        ASSERT_TRUE(PumpUntilIdle());
        const std::string failed = TabLook(form);
        ASSERT_NE(failed, before);
        for (int disk : {0, 1}) {
            bool read = false;
            for (const sim::CommandLogEntry& e : Drive(disk).CommandLog()) read |= e.current.command == 0x25;
            EXPECT_EQ(read, disk == c.scanned) << "disk " << disk << ": the scan reads the chosen twin";
        }
        const std::vector<std::string> items = Items();
        c.change(Machine());
        ASSERT_TRUE(PumpUntil([&] { return Items() != items; })) << "no rescan";
        Pump(100);
        EXPECT_EQ(form.cboDrives->ItemIndex, 0);
        EXPECT_EQ(TabLook(form), c.kept ? failed : before);
    }
}

}  // namespace
}  // namespace toolboxtest
