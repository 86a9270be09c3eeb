// The window's one busy gate, and the jobs apart from the window: the gate's questions in each
// state; a DIAGNOSTIC SCAN job run on a simulated drive without a form; and, with the form, a
// table of second actions (links, tray items, the refresh timer, the SMART fill, a device
// change, every close path) arriving while a handler waits in each of its questions: none of
// them reaches a drive, and the waiting handler goes on or ends as the held close and the rescan
// decide. Also: a device change that takes the chosen drive away or swaps it during the
// confirmation, the refresh during a download, and a second message for an open dialog.
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/vcl/MessageLoop.h"
#include "platform/win32/win32_version.h"
#include "rw_test_engine/Records.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/PumpUntil.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

namespace fs = std::filesystem;

// ---- the gate alone ----

TEST(BusyGate, TheQuestionsInEachState) {
    struct Case {
        const char* name;
        std::function<void(BusyGate&)> set;
        bool mayStart, mayGoOn, mayRescan, holdsClose;
    };
    const std::vector<Case> cases = {
        {"idle", [](BusyGate&) {}, true, true, true, false},
        {"read scan", [](BusyGate& g) { g.SetMode(bmReadScan); }, false, false, false, true},
        {"erase", [](BusyGate& g) { g.SetErasing(true); }, false, false, false, true},
        {"update check", [](BusyGate& g) { g.SetMode(bmUpdateCheck); }, false, false, false, true},
        {"handler in its question", [](BusyGate& g) { g.Enter(); }, false, true, false, true},
        {"drive list read", [](BusyGate& g) { g.scanning = true; }, false, true, false, false},
        {"rescan", [](BusyGate& g) { g.rescanning = true; }, false, true, false, false},
        {"refresh", [](BusyGate& g) { g.refreshing = true; }, false, true, true, false},
        {"close held", [](BusyGate& g) { g.HoldClose(); }, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusyGate gate;
        c.set(gate);
        EXPECT_EQ(gate.MayStart(), c.mayStart);
        EXPECT_EQ(gate.MayGoOn(), c.mayGoOn);
        EXPECT_EQ(gate.MayRescan(), c.mayRescan);
        EXPECT_EQ(gate.HoldsClose(), c.holdsClose);
    }
    BusyGate nested;
    nested.Enter();
    nested.Enter();
    EXPECT_FALSE(nested.Leave());
    EXPECT_TRUE(nested.Leave()) << "the last action to end";
    EXPECT_TRUE(nested.MayStart());
}

// ---- the scan job without a form ----

class ScanJobTest : public ::testing::Test {
protected:
    ScanJobTest() {
        Application->ResetTerminated();
        sim::Fault slow;
        slow.kind = "delay";
        slow.opcode = 0x25;
        slow.delayMs = 250;
        machine_ = std::make_unique<sim::ScopedMachine>(sim::MachineBuilder()
                                                            .Disk(0, sim::BusType::Sata, BrandDrive())
                                                            .DiskFault(0, slow)
                                                            .Volume('C', 0)
                                                            .Build());
        DiskEnumerator enumerator;
        enumerator.ListAllDrives();
        enumerator.EnumerateDrives(drives_);
    }
    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_;
    std::vector<_HARD_DRIVE> drives_;
    DiskDevice device_{""};
};

// The read test runs on the job's own copy of the record (the list may change under it), ends
// on the main thread through the job's closure, and a cancel ends it with "User Cancel"; the
// timer's ticks reach the ring at every third.
TEST_F(ScanJobTest, ReadTestOnItsOwnRecordCancelAndTicks) {
    ASSERT_EQ(drives_.size(), 1u);
    ScanJob job;
    int ended = 0;
    job.StartRead(drives_[0], &device_, [&] {
        job.Ended();
        ++ended;
    });
    ASSERT_TRUE(job.Running());
    const std::string path = drives_[0].DevicePath;
    drives_.clear();  // a rescan replaced the list
    EXPECT_EQ(job.Drive().DevicePath, path);
    EXPECT_EQ(job.Params().testKind, TestKind::RandomRead);
    EXPECT_NE(job.Params().dumpLock, nullptr);
    EXPECT_FALSE(job.Tick());
    EXPECT_FALSE(job.Tick());
    EXPECT_TRUE(job.Tick());
    EXPECT_FALSE(job.Tick());
    ASSERT_TRUE(test_support::PumpUntil([&] { return job.ProgressPercent() > 0 || ended > 0; }));
    EXPECT_TRUE(job.Cancel());
    EXPECT_TRUE(job.Cancelled());
    ASSERT_TRUE(test_support::PumpUntil([&] { return ended > 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(std::string(ResultMessageTable[job.Result()].Message), "User Cancel");
    EXPECT_FALSE(job.Cancel()) << "no test runs any more";
}

// ---- the form: a second action while a handler waits ----

constexpr const char* kGateHost = "www.korvane.example";

class GateTest : public ToolboxTest {
protected:
    GateTest() { win32::SetOwnVersionResource(1, 0, 8, 0); }
    ~GateTest() override {
        std::error_code ignored;
        fs::remove(fs::path(AnsiString(Application->ExeName).str()).parent_path() / "download" / "1.0.10.rar", ignored);
    }
    // The system disk C: (a brand drive, item 0) and the drive the handler works on, a brand
    // drive behind USB with its volume E:.
    void UseTwoDrives(bool frozen, uint32_t reserved, const std::string& serial = "KV3A26190009001") {
        sim::DriveConfig system = BrandDrive("KV3A26190000001");
        system.sectors = 1 << 16;
        sim::DriveConfig chosen = BrandDrive(serial);
        chosen.sectors = 1 << 16;
        chosen.securityFrozen = frozen;
        chosen.vendor.reservedSpace = reserved;
        UseMachine(sim::MachineBuilder()
                       .Host(kGateHost, server_.Address())
                       .Disk(0, sim::BusType::Sata, system)
                       .Volume('C', 0)
                       .Disk(1, sim::BusType::Usb, chosen)
                       .Volume('E', 1));
    }
    sim::AtaDrive& DriveOf(int disk) { return Machine().FindDisk(disk)->Drive(); }
    size_t Commands() {
        size_t n = 0;
        for (int disk = 0; disk < 4; ++disk)
            if (sim::Disk* d = Machine().FindDisk(disk)) n += d->Drive().CommandLog().size();
        return n;
    }
    void ClearLogs() {
        for (int disk = 0; disk < 4; ++disk)
            if (sim::Disk* d = Machine().FindDisk(disk)) d->Drive().ClearCommandLog();
    }
    size_t SecurityCommands() {
        size_t n = 0;
        for (int disk = 0; disk < 4; ++disk)
            if (sim::Disk* d = Machine().FindDisk(disk))
                for (const auto& e : d->Drive().CommandLog()) n += e.current.command >= 0xF1 && e.current.command <= 0xF6;
        return n;
    }
    int IndexOfSerial(const std::string& serial) {
        for (size_t i = 0; i < Form().Drives().size(); ++i)
            if (Form().Drives()[i].IdentifySummary.serialNumber.Trim().str() == serial) return static_cast<int>(i);
        return -1;
    }
    void Select(int index) {
        Form().cboDrives->ItemIndex = index;
        Form().cboDrivesChange(Form().cboDrives);
    }
    std::string T(int n) { return Form().Text(n).str(); }

    // Answers every dialog: while the one showing text `text` is open (the first time), runs
    // `action`; that dialog is answered `answer`, the confirmation `confirm`, every other one
    // as closed.
    void OnDialog(int text, int answer, std::function<void()> action, int confirm = mrCancel) {
        waited_ = false;
        SetTaskDialogScript([this, text, answer, action, confirm](TAdvTaskDialog& d) {
            shown_.push_back(d.Instruction.str());
            if (!waited_ && d.Instruction.str() == T(text)) {
                waited_ = true;
                action();
                return answer;
            }
            return d.Instruction.str() == T(15) ? confirm : static_cast<int>(mrCancel);
        });
    }

    testsupport::HttpServer server_;
    std::vector<std::string> shown_;
    bool waited_ = false;
};

struct Wait {
    const char* name;
    int text;             // the question or message the handler waits in
    bool frozen = false;  // the chosen drive's security state is frozen
    uint32_t reserved = 100;
    // Starts the handler on the chosen drive (selected).
    std::function<void(TfrmMainForm&)> start;
    int confirm = mrCancel;  // the answer to the confirmation when it is not the wait
    int mode = bmIdle;       // the busy mode while it waits
};

struct Second {
    const char* name;
    std::function<void(TfrmMainForm&, sim::Machine&)> act;
    bool closes = false;  // a close request the window holds until the handler has ended
};

// The questions a handler waits in, each a case of its own (its table of second actions makes
// seventy forms in all).
const std::vector<Wait>& Waits() {
    static const std::vector<Wait> waits = {
        {"frozen question", 42, true, 100, [](TfrmMainForm& f) { f.lbFormatClick(f.lbFormat); }},
        {"confirmation", 15, false, 100, [](TfrmMainForm& f) { f.lbFormatClick(f.lbFormat); }},
        {"low-health warning", 12, false, 10, [](TfrmMainForm& f) { f.tmrLifeTimer(f.tmrLife); }},
        {"update offer", 43, false, 100, [](TfrmMainForm& f) { f.lbUpdateClick(f.lbUpdate); }, mrCancel,
         bmUpdateCheck},
        // The erase's end steps: its outcome shown while the job still holds the gate.
        {"erase's outcome", 16, false, 100,
         [](TfrmMainForm& f) {
             f.lbFormatClick(f.lbFormat);
             test_support::PumpUntil([&] { return !f.Erasing(); });
         },
         100, bmSecureFormat},
    };
    return waits;
}

class GateWaitTest : public GateTest, public ::testing::WithParamInterface<size_t> {};

// Every second action while a handler waits in one of its questions: the drives receive
// nothing from it, no second dialog or job starts, a device change is scanned when the question
// returns and a close request once the handler has ended, and a handler that was answered "Yes"
// under a held close ends without sending anything more.
TEST_P(GateWaitTest, ASecondActionWhileAHandlerWaitsReachesNoDrive) {
    server_.SetUpdateReply("DownLoadURL=http://www.korvane.example/files/1.0.10.rar<br/>Version=1.0.10<br/>");
    server_.ServeFile("/files/1.0.10.rar", testsupport::HttpServer::Pattern(1 << 16));
    const Wait& wait = Waits()[GetParam()];
    const std::vector<Second> seconds = {
        {"scan link", [](TfrmMainForm& f, sim::Machine&) { f.lbScan->Click(); }},
        {"format link", [](TfrmMainForm& f, sim::Machine&) { f.lbFormat->Click(); }},
        {"Go", [](TfrmMainForm& f, sim::Machine&) { f.lbUpdate->Click(); }},
        {"SIGN IN", [](TfrmMainForm& f, sim::Machine&) { f.lbRegister->Click(); }},
        {"tray FW Update", [](TfrmMainForm& f, sim::Machine&) { f.FWUpdate1->Click(); }},
        {"refresh timer", [](TfrmMainForm& f, sim::Machine&) { f.tmrLifeTimer(f.tmrLife); }},
        {"SMART fill", [](TfrmMainForm& f, sim::Machine&) { f.btnTab7->Click(); }},
        {"a click on a tab", [](TfrmMainForm& f, sim::Machine&) {
             f.ClickAt(f.btnTab6->Left + 5, f.btnTab6->Top + 5);
         }},
        {"device change",
         [](TfrmMainForm&, sim::Machine& m) {
             sim::PlugDevices(m, sim::MachineBuilder().Disk(3, sim::BusType::Usb, OtherDrive("STICK0001")).Volume('F', 3).Plan());
         }},
        {"tray Close Quillbox", [](TfrmMainForm& f, sim::Machine&) { f.CloseQuillbox1->Click(); }, true},
        {"close link", [](TfrmMainForm& f, sim::Machine&) { f.lbCloseClick(f.lbClose); }, true},
        {"the user's close", [](TfrmMainForm& f, sim::Machine&) { f.Perform(WM_SYSCOMMAND, SC_CLOSE); }},
        {"another program's close", [](TfrmMainForm& f, sim::Machine&) { f.Perform(WM_CLOSE); }, true},
        {"session's end", [](TfrmMainForm&, sim::Machine&) { Application->EndSession(); }, true},
    };
    for (const Second& second : seconds) {
        SCOPED_TRACE(std::string(wait.name) + " + " + second.name);
        UseTwoDrives(wait.frozen, wait.reserved);
        TfrmMainForm& form = MakeForm();
        Select(IndexOfSerial("KV3A26190009001"));
        TakeDialogs();
        shown_.clear();
        waited_ = false;
        Application->ResetTerminated();
        const int tab = form.CurrentTab();
        size_t during = 0;
        int modeDuring = -1;
        size_t itemsDuring = 0;
        bool shellDuring = false;
        OnDialog(wait.text, 100, [&] {
            ClearLogs();
            win32::testing::TakeShellExecutes();
            second.act(form, Machine());
            Pump(10);
            shellDuring = !win32::testing::TakeShellExecutes().empty();
            during = Commands();
            modeDuring = form.BusyMode();
            itemsDuring = Items().size();
        }, wait.confirm);
        wait.start(form);
        ASSERT_TRUE(waited_) << "the handler never waited in text " << wait.text;
        EXPECT_EQ(during, 0u) << "a drive received a command from the second action";
        EXPECT_EQ(modeDuring, wait.mode) << "a job started";
        EXPECT_EQ(itemsDuring, 2u) << "the list changed under the waiting handler";
        if (std::string(second.name) == "a click on a tab") {
            EXPECT_EQ(form.CurrentTab(), tab) << "the tab changed under the question";
        }
        EXPECT_FALSE(shellDuring) << "the second action opened a program or a page";

        // The handler went on, or ended; then what was held ran.
        ASSERT_TRUE(test_support::PumpUntil([&] { return !form.JobRunning(); }));
        Pump(10);
        if (second.closes) {
            EXPECT_FALSE(form.Visible) << "the held close did not run";
            EXPECT_EQ(SecurityCommands(), 0u) << "the handler went on under a held close";
        } else {
            EXPECT_TRUE(form.Visible);
        }
        if (std::string(second.name) == "device change") {
            EXPECT_EQ(Items().size(), 3u) << "the change was not scanned when the question returned";
        }
        EXPECT_FALSE(form.RescanPending());
        EXPECT_FALSE(form.ClosePending());
        DropForm();
    }
}

// Each case is named after its question: "frozen question" runs as "InTheFrozenQuestion".
INSTANTIATE_TEST_SUITE_P(GateTest, GateWaitTest, ::testing::Range<size_t>(0, Waits().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = "InThe";
                             bool wordStart = true;
                             for (const char* c = Waits()[info.param].name; *c != '\0'; ++c) {
                                 if (!std::isalnum(static_cast<unsigned char>(*c))) {
                                     wordStart = *c == ' ' || *c == '-';
                                     continue;
                                 }
                                 name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                                 wordStart = false;
                             }
                             return name;
                         });

// A device change during the confirmation that takes the chosen drive away, or puts another
// brand drive in its place: "Yes" erases nothing, least of all the system disk.
TEST_F(GateTest, ADeviceChangeDuringTheConfirmationErasesNoOtherDrive) {
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swapped" : "taken away");
        UseTwoDrives(false, 100);
        TfrmMainForm& form = MakeForm();
        Select(IndexOfSerial("KV3A26190009001"));
        OnDialog(15, 100, [&] {
            ASSERT_TRUE(sim::UnplugDisk(Machine(), 1));
            if (swap) {
                sim::DriveConfig other = BrandDrive("KV3A26190009002");
                other.sectors = 1 << 16;
                sim::PlugDevices(Machine(), sim::MachineBuilder().Disk(1, sim::BusType::Usb, other).Volume('E', 1).Plan());
            }
            Pump(10);
            ClearLogs();
        });
        form.lbFormatClick(form.lbFormat);
        ASSERT_TRUE(waited_);
        ASSERT_TRUE(test_support::PumpUntil([&] { return !form.JobRunning(); }));
        EXPECT_FALSE(form.Erasing());
        EXPECT_EQ(SecurityCommands(), 0u);
        EXPECT_EQ(IndexOfSerial("KV3A26190009001"), -1);
        waited_ = false;
        DropForm();
    }
}

// While a download runs the refresh sends nothing at all, IDENTIFY included, whichever way it
// is asked for.
TEST_F(GateTest, TheRefreshDuringADownloadSendsNothing) {
    server_.SetUpdateReply("DownLoadURL=http://www.korvane.example/files/1.0.10.rar<br/>Version=1.0.10<br/>");
    server_.ServeFile("/files/1.0.10.rar", testsupport::HttpServer::Pattern(4 << 20));
    server_.HoldFilesAfter(1 << 20);
    UseTwoDrives(false, 100);
    TfrmMainForm& form = MakeForm();
    Answer({100});
    form.lbUpdateClick(form.lbUpdate);
    ASSERT_TRUE(server_.WaitUntilHeld());
    ASSERT_EQ(form.BusyMode(), bmUpdateCheck);
    ClearLogs();
    form.tmrLifeTimer(form.tmrLife);
    form.RefreshDriveStatus();
    form.FillSmartGrid();
    form.btnTab7->Click();
    Pump(600000, 60000);
    EXPECT_EQ(Commands(), 0u);
    server_.Release();
    ASSERT_TRUE(test_support::PumpUntil([&] { return form.BusyMode() == bmIdle; }));
}

// A message for a dialog that is open waits, and shows once that dialog has closed: none is lost.
TEST_F(GateTest, ASecondMessageForAnOpenDialogShowsAfterIt) {
    UseTwoDrives(false, 100);
    TfrmMainForm& form = MakeForm();
    TakeDialogs();
    WhileNextDialogOpen([&] {
        form.ShowAppMessage("second", amInformation);
        form.ShowAppMessage("third", amError);
        EXPECT_EQ(TakeDialogs().size(), 1u) << "only the error dialog, a dialog of its own, opens at once";
    });
    form.ShowAppMessage("first", amInformation);
    std::vector<std::string> after;
    for (const ShownDialog& d : TakeDialogs()) after.push_back(d.instruction);
    EXPECT_EQ(after, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace toolboxtest
