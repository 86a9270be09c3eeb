// The window's start-up and its drive list: the companion only for a machine without a brand
// drive, text 33 and the end on a machine without a disk, the items with their letters, the
// version label; rescans on device changes and the busy gate that keeps the list still under a
// running handler, a dialog or a job.
#include "unittests/toolbox/ToolboxFixture.h"

#include "platform/win32/win32_version.h"

namespace toolboxtest {
namespace {

class StartupTest : public ToolboxTest {};

TEST_F(StartupTest, OnlyOtherMakersDrivesStartTheCompanionOnce) {
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, OtherDrive())
                   .Volume('C', 0)
                   .Disk(1, sim::BusType::Usb, OtherDrive("AH1T9K40999"))
                   .Volume('D', 1));
    TfrmMainForm& form = MakeForm();
    const auto started = win32::testing::TakeShellExecutes();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].operation, "open");
    EXPECT_EQ(started[0].file, "Quillbox_check.exe");
    EXPECT_EQ(started[0].parameters, "");
    EXPECT_EQ(started[0].show, SW_SHOWNORMAL);
    EXPECT_EQ(form.BrandDriveCount(), 0);
    EXPECT_EQ(form.cboDrives->ItemIndex, 0);
    EXPECT_TRUE(TakeDialogs().empty());
    EXPECT_FALSE(Application->Terminated);
    // A rescan later starts nothing.
    sim::PlugDevices(Machine(), sim::MachineBuilder().Disk(2, sim::BusType::Usb, OtherDrive("S3")).Volume('E', 2).Plan());
    Pump(10);
    EXPECT_EQ(Items().size(), 3u);
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
}

TEST_F(StartupTest, ABrandDriveStartsNoCompanion) {
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, BrandDrive())
                   .Volume('C', 0)
                   .Disk(1, sim::BusType::Sata, OtherDrive())
                   .Volume('D', 1));
    TfrmMainForm& form = MakeForm();
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
    EXPECT_EQ(form.BrandDriveCount(), 1);
}

TEST_F(StartupTest, NoDiskShowsText33AndEnds) {
    UseMachine(sim::MachineBuilder());
    Answer({mrCancel});  // the dialog closed without its button
    TfrmMainForm& form = MakeForm(false);
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].instruction, "No Hard Disk found !");
    EXPECT_EQ(dialogs[0].title, LoadStr(30037).str());
    EXPECT_EQ(dialogs[0].content, LoadStr(30038).str());
    EXPECT_EQ(dialogs[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(Application->Terminated);
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
    EXPECT_EQ(form.cboDrives->Items->Count, 0);
}

// Items: the drive line, a blank and the letters of its volumes in brackets; no brackets
// without a volume.
TEST_F(StartupTest, ItemsCarryTheDrivesLetters) {
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, BrandDrive())
                   .Volume('C', 0)
                   .Volume('D', 0)
                   .Disk(1, sim::BusType::Sata, OtherDrive()));
    TfrmMainForm& form = MakeForm();
    const auto items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], form.Drives()[0].ListLine + " [C:D:]");
    EXPECT_EQ(items[1], form.Drives()[1].ListLine);
    EXPECT_EQ(form.cboDrives->Text, items[0]);
}

TEST_F(StartupTest, VersionLabelReadsTheProgramsResource) {
    win32::SetOwnVersionResource(1, 0, 8, 0);
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& form = MakeForm();
    EXPECT_EQ(form.lbVersion->Caption, "v1.0.8");
    EXPECT_EQ(form.GetProgramVersion(), "1.0.8");
}

// ---- device changes ----

TEST_F(StartupTest, AnArrivingStickRebuildsTheList) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& form = MakeForm();
    form.cboDrives->ItemIndex = -1;
    sim::PlugDevices(Machine(), Stick());
    Pump(10);
    const auto items = Items();
    ASSERT_EQ(items.size(), 2u);
    bool stickFound = false;
    for (const std::string& item : items) stickFound |= item.size() > 5 && item.substr(item.size() - 5) == " [E:]";
    EXPECT_TRUE(stickFound);
    EXPECT_EQ(form.cboDrives->ItemIndex, 0);  // item 0 selected and shown again
    EXPECT_EQ(form.CurrentDrive(), &form.Drives()[0]);
}

TEST_F(StartupTest, RemovingTheLastDiskGivesText33AndEnds) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    MakeForm();
    ASSERT_TRUE(sim::UnplugDisk(Machine(), 0));
    Pump(10);
    const auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].instruction, "No Hard Disk found !");
    EXPECT_TRUE(Application->Terminated);
}

// Before the first activation, with another device type or another event code: nothing.
TEST_F(StartupTest, ChangesThatChangeNothing) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& form = MakeForm(false);
    sim::PlugDevices(Machine(), Stick());
    Pump(10);
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_TRUE(form.StartGuard());

    form.Show();
    form.Activated();
    EXPECT_FALSE(form.StartGuard());
    const struct {
        unsigned event, type;
    } ignored[] = {{DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE}, {DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT},
                   {DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME},       {DBT_DEVICEREMOVEPENDING, DBT_DEVTYP_VOLUME},
                   {DBT_DEVNODES_CHANGED, DBT_DEVTYP_VOLUME}};
    for (const auto& change : ignored) {
        win32::testing::BroadcastDeviceChange(change.event, change.type, 1u << 4);
        Pump(10);
        EXPECT_EQ(Items().size(), 1u) << std::hex << change.event << " " << change.type;
    }
    // The volume arrival itself, broadcast the same way, does rescan.
    win32::testing::BroadcastDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 1u << 4);
    Pump(10);
    EXPECT_EQ(Items().size(), 2u);
}

// A stick that arrives while the refresh waits (the drive's first open fails and is retried
// after a wait): nothing changes under the refresh; the list is rebuilt when the wait has
// returned, and the refresh of the new item 0 follows.
TEST_F(StartupTest, ChangeDuringARefreshWaitIsScannedWhenTheWaitReturns) {
    sim::Fault openFails;
    openFails.kind = "open";
    openFails.error = 32;  // ERROR_SHARING_VIOLATION
    openFails.remaining = 1;
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& form = MakeForm();

    // A timer that plugs the stick fires inside the refresh's retry wait.
    size_t itemsDuringRefresh = 0;
    TTimer plug(nullptr);
    plug.Interval = 500;
    plug.OnTimer = [&](TObject*) {
        plug.Enabled = false;
        sim::PlugDevices(Machine(), Stick());
        Pump(0);  // the change message is delivered here, inside the wait
        itemsDuringRefresh = Items().size();
    };
    Machine().FindDisk(0)->Faults().Add(openFails);
    plug.Enabled = true;
    form.RefreshDriveStatus();
    EXPECT_EQ(itemsDuringRefresh, 1u);  // held while the refresh ran
    EXPECT_EQ(Items().size(), 2u);      // scanned as it returned
    EXPECT_FALSE(form.RescanPending());
    EXPECT_EQ(form.cboDrives->ItemIndex, 0);
}

// A stick that arrives while the low-health warning is open: the list is rebuilt only when the
// dialog has returned (the sanitizer run of this case shows no record used after a rescan).
TEST_F(StartupTest, ChangeWhileTheWarningIsOpenIsScannedWhenItReturns) {
    sim::DriveConfig drive = BrandDrive();
    drive.vendor.reservedSpace = 5;
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, drive).Volume('C', 0));
    TfrmMainForm& form = MakeForm();
    TakeDialogs();
    size_t itemsWhileOpen = 0;
    bool pendingWhileOpen = false;
    WhileNextDialogOpen([&] {
        sim::PlugDevices(Machine(), Stick());
        Pump(10);
        itemsWhileOpen = Items().size();
        pendingWhileOpen = form.RescanPending();
    });
    Answer({100, 100, 100});
    form.RefreshDriveStatus();
    EXPECT_EQ(itemsWhileOpen, 1u);
    EXPECT_TRUE(pendingWhileOpen);
    EXPECT_EQ(Items().size(), 2u);
    EXPECT_FALSE(form.RescanPending());
}

// While a job runs, a change is only recorded; the job's end steps scan it, and a close
// request held during the job closes the window after them.
TEST_F(StartupTest, JobsHoldRescansAndCloses) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& form = MakeForm();
    form.SetBusyMode(bmSecureFormat);
    form.SetBusyState(true);
    sim::PlugDevices(Machine(), Stick());
    Pump(10);
    EXPECT_EQ(Items().size(), 1u);
    EXPECT_TRUE(form.RescanPending());
    form.Close();
    EXPECT_TRUE(form.Visible);
    EXPECT_TRUE(form.ClosePending());

    form.SetBusyMode(bmIdle);
    form.SetBusyState(false);
    form.FinishJob();
    EXPECT_EQ(Items().size(), 2u);
    EXPECT_FALSE(form.ClosePending());
    EXPECT_FALSE(form.Visible);
}

}  // namespace
}  // namespace toolboxtest
