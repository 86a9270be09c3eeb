// SECURE FORMAT on the simulated machine: the erase over every route of the machine
// descriptions; each fault of the sequence ending in text 17 with the drive left unlocked; the
// frozen drive's question and the re-plug, where a rescan must never turn the erase onto the
// system disk or another drive; and the window while an erase runs: no drive command of its own,
// device changes scanned once afterwards, close requests held until the erase has ended.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "platform/vcl/MessageLoop.h"
#include "unittests/support/PumpUntil.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

constexpr uint64_t kSectors = 1 << 16;
const char* const kSerial = "KV3A26190009001";

std::filesystem::path Description(const char* name) {
    const char* source = std::getenv("QUILLBOX_SOURCE_DIR");
    const std::filesystem::path unittests = source != nullptr ? std::filesystem::path(source) / "unittests"
                                                              : std::filesystem::path(__FILE__).parent_path().parent_path();
    return unittests / "machines" / name;
}

// A small brand drive to erase.
sim::DriveConfig SmallBrandDrive(const std::string& serial = kSerial, bool frozen = false) {
    sim::DriveConfig drive = BrandDrive(serial);
    drive.sectors = kSectors;
    drive.securityFrozen = frozen;
    return drive;
}

sim::Fault Fault(const char* kind, int opcode = -1) {
    sim::Fault f;
    f.kind = kind;
    f.opcode = opcode;
    return f;
}

bool IsSecurityCommand(const sim::CommandLogEntry& e) { return e.current.command >= 0xF1 && e.current.command <= 0xF6; }

// Waits (bounded in real time) for the erase thread to reach a state, without running the main
// thread's loop: that loop's idle ticks move the virtual clock, and the worker must be the one
// to meet the alarms set for it.
bool WaitForWorker(const std::function<bool()>& done) {
    return test_support::WaitFor(done, 60);
}

// Holds the erase thread in its first wait until released, so that a test sees the window while
// an erase runs: the drive's first open fails, and the wait before the next attempt stops at
// 1.5 s. Should the main thread's idle ticks meet the moment first, it is set again.
class EraseGate {
public:
    EraseGate(sim::VirtualClock& clock, sim::Disk& disk) : state_(std::make_shared<State>()) {
        sim::Fault open = Fault("open");
        open.remaining = 1;
        disk.Faults().Add(open);
        Arm(clock, 1500, state_);
    }
    ~EraseGate() { Release(); }
    bool WaitHeld() {
        return WaitForWorker([this] { return state_->held.load(); });
    }
    void Release() {
        if (!state_->released) state_->release.set_value();
        state_->released = true;
    }

private:
    struct State {
        std::atomic<bool> held{false};
        bool released = false;
        std::promise<void> release;
        std::shared_future<void> released_future = release.get_future().share();
    };
    static void Arm(sim::VirtualClock& clock, uint64_t ms, std::shared_ptr<State> state) {
        clock.AlarmAfter(ms, [&clock, state] {
            if (vcl::IsMainThread()) {
                Arm(clock, 1, state);
                return;
            }
            state->held = true;
            state->released_future.wait();
        });
    }
    std::shared_ptr<State> state_;
};

class SecureFormatTest : public ToolboxTest {
protected:
    void UseDescription(const char* name) {
        DropForm();
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(sim::Machine::FromFile(Description(name)));
    }
    // The system disk (C:) on SATA is item 0; the drive to erase is a brand drive behind USB.
    void UseSystemDiskAnd(const sim::DriveConfig& drive, bool volume = true) {
        sim::MachineBuilder builder;
        builder.Disk(0, sim::BusType::Sata, SmallBrandDrive("KV3A26190000001")).Volume('C', 0);
        builder.Disk(1, sim::BusType::Usb, drive);
        if (volume) builder.Volume('E', 1);
        UseMachine(builder);
    }

    sim::AtaDrive& DriveOf(int disk) { return Machine().FindDisk(disk)->Drive(); }
    static int DiskOf(const _HARD_DRIVE& d) {
        return std::stoi(d.PhysicalDrivePath.substr(d.PhysicalDrivePath.find("Drive") + 5));
    }
    int IndexOfDisk(int disk) {
        for (size_t i = 0; i < Form().Drives().size(); ++i)
            if (DiskOf(Form().Drives()[i]) == disk) return static_cast<int>(i);
        return -1;
    }
    void Select(int index) {
        Form().cboDrives->ItemIndex = index;
        Form().cboDrivesChange(Form().cboDrives);
    }

    // Data in the first, a middle and the last sector; the whole medium read back as zeros.
    // Sectors written before an erase: the first, the middle and the last (the drives are as large
    // as their names say, too large to read whole).
    static std::vector<uint64_t> Marked(sim::AtaDrive& drive) {
        return {uint64_t{0}, drive.SectorCount() / 2, drive.SectorCount() - 1};
    }
    void Fill(sim::AtaDrive& drive) {
        const std::vector<uint8_t> data(drive.SectorSize(), 0x5A);
        for (uint64_t lba : Marked(drive)) drive.WriteSectors(lba, 1, data.data());
    }
    // The marked sectors and the 64 sectors around each read as zeros.
    static bool AllZero(sim::AtaDrive& drive) {
        constexpr uint64_t kAround = 32;
        std::vector<uint8_t> data(drive.SectorSize());
        for (const uint64_t marked : Marked(drive)) {
            const uint64_t first = marked > kAround ? marked - kAround : 0;
            const uint64_t last = std::min(drive.SectorCount() - 1, marked + kAround);
            for (uint64_t lba = first; lba <= last; ++lba) {
                drive.ReadSectors(lba, 1, data.data());
                for (const uint8_t b : data)
                    if (b != 0) return false;
            }
        }
        return true;
    }
    // IDENTIFY word 128: security enabled (bit 1) and locked (bit 2).
    static bool Enabled(sim::AtaDrive& drive) { return (drive.IdentifyData()[256] & 0x02) != 0; }
    static bool Locked(sim::AtaDrive& drive) { return (drive.IdentifyData()[256] & 0x04) != 0; }

    size_t SecurityCommands(int disk) {
        size_t n = 0;
        for (const auto& e : DriveOf(disk).CommandLog()) n += IsSecurityCommand(e);
        return n;
    }

    void ClickFormat() {
        Form().ShowTab(2);
        Form().lbFormatClick(Form().lbFormat);
    }
    bool WaitForEraseEnd() {
        return test_support::PumpUntil([this] { return !Form().Erasing(); });
    }
    std::string T(int n) { return Form().Text(n).str(); }
    // The exceptions the erase thread still has to meet.
    std::shared_ptr<std::atomic<int>> throwsLeft_;
    std::vector<std::string> Instructions() {
        std::vector<std::string> texts;
        for (const ShownDialog& d : TakeDialogs()) texts.push_back(d.instruction);
        return texts;
    }
    // Idle again: every link, the close link and the combo back.
    void ExpectIdle(int selected) {
        TfrmMainForm& f = Form();
        EXPECT_FALSE(f.Erasing());
        EXPECT_EQ(f.BusyMode(), bmIdle);
        EXPECT_TRUE(f.cboDrives->Enabled);
        EXPECT_EQ(f.cboDrives->ItemIndex, selected);
        EXPECT_EQ(static_cast<int>(Items().size()), static_cast<int>(f.Drives().size()));
        for (TControl* link : {static_cast<TControl*>(f.lbFormat), static_cast<TControl*>(f.lbUpdate),
                               static_cast<TControl*>(f.lbScan), static_cast<TControl*>(f.lbClose)})
            EXPECT_TRUE(link->Visible) << link->Name.c_str();
        EXPECT_EQ(f.lbFormatW->Font->Color, TColor(0xFFFFFF));
    }
};

// Each brand drive of the route descriptions (SATA, USB bridge, RAID, SCSI on its adapter, IDE
// on Windows XP): the confirmation, text 16, every sector zero, and IDENTIFY showing security
// neither enabled nor locked; the combo shows the same drives with the erased one selected.
TEST_F(SecureFormatTest, ErasesOverEveryRoute) {
    std::set<std::string> buses;
    for (const char* file : {"brand-routes.json", "brand-scsi.json", "brand-ide-xp.json"}) {
        UseDescription(file);
        TfrmMainForm& form = MakeForm();
        const std::vector<std::string> items = Items();
        for (int index = 0; index < static_cast<int>(form.Drives().size()); ++index) {
            const _HARD_DRIVE& record = form.Drives()[static_cast<size_t>(index)];
            SCOPED_TRACE(std::string(file) + " " + record.BusType);
            buses.insert(record.BusType);
            sim::AtaDrive& drive = DriveOf(DiskOf(record));
            Fill(drive);
            Select(index);
            TakeDialogs();
            Answer({100});
            ClickFormat();
            ASSERT_TRUE(WaitForEraseEnd());
            EXPECT_EQ(Instructions(), (std::vector<std::string>{T(15), T(16)}));
            EXPECT_TRUE(AllZero(drive));
            EXPECT_FALSE(Enabled(drive));
            EXPECT_FALSE(Locked(drive));
            EXPECT_EQ(Items(), items);
            ExpectIdle(index);
        }
    }
    EXPECT_EQ(buses, (std::set<std::string>{"SATA", "USB", "RAID", "SCSI", "ATA"}));
}

// Every fault of the sequence ends in text 17 with the drive unlocked after a power cycle, and
// the window idle again on the same drive.
TEST_F(SecureFormatTest, EachFaultGivesText17AndLeavesTheDriveUnlocked) {
    struct Case {
        const char* name;
        std::function<void(sim::DriveConfig&)> configure;  // the drive as the machine is made
        std::function<void(sim::Disk&)> inject;            // faults added right before the click
        bool passwordSent;
    };
    auto same = [](sim::DriveConfig&) {};
    auto none = [](sim::Disk&) {};
    const Case cases[] = {
        {"SET PASSWORD refused", same, [](sim::Disk& d) { d.Drive().Faults().Add(Fault("ata-error", 0xF1)); }, true},
        {"ERASE UNIT aborted", same,
         [](sim::Disk& d) {
             sim::Fault f = Fault("ata-error", 0xF4);
             f.lbaFirst = f.lbaLast = 0;
             d.Drive().Faults().Add(f);
         },
         true},
        {"erase past its timeout", [](sim::DriveConfig& c) { c.eraseSeconds = 600; }, none, true},
        {"open fails", same, [](sim::Disk& d) { d.Faults().Add(Fault("open")); }, false},
        {"an exception in the thread", same,
         [this](sim::Disk& d) {
             // ERASE PREPARE takes a second; half-way through, the erase thread meets an
             // exception, in both attempts of the command.
             sim::Fault slow = Fault("delay", 0xF3);
             slow.delayMs = 1000;
             d.Drive().Faults().Add(slow);
             struct Throw {
                 static void Arm(sim::VirtualClock& clock, uint64_t ms, std::shared_ptr<std::atomic<int>> left) {
                     clock.AlarmAfter(ms, [&clock, left] {
                         if (*left == 0) return;
                         Arm(clock, 1, left);
                         if (vcl::IsMainThread()) return;
                         --*left;
                         throw Exception("erase thread failed");
                     });
                 }
             };
             throwsLeft_ = std::make_shared<std::atomic<int>>(2);
             Throw::Arm(*clock_, 500, throwsLeft_);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DriveConfig config = SmallBrandDrive();
        c.configure(config);
        UseSystemDiskAnd(config);
        MakeForm();
        sim::Disk& disk = *Machine().FindDisk(1);
        Fill(disk.Drive());
        const int index = IndexOfDisk(1);
        Select(index);
        TakeDialogs();
        Answer({100});
        disk.Drive().ClearCommandLog();
        throwsLeft_ = nullptr;
        c.inject(disk);
        ClickFormat();
        if (throwsLeft_) {
            ASSERT_TRUE(WaitForWorker([this] { return *throwsLeft_ == 0; }));
        }
        ASSERT_TRUE(WaitForEraseEnd());
        EXPECT_EQ(Instructions(), (std::vector<std::string>{T(15), T(17)}));
        EXPECT_EQ(SecurityCommands(1) > 0, c.passwordSent);
        disk.Drive().PowerCycle();
        EXPECT_FALSE(Locked(disk.Drive()));
        EXPECT_FALSE(Enabled(disk.Drive()));
        EXPECT_EQ(SecurityCommands(0), 0u);
        ExpectIdle(index);
    }
}

// ---- the frozen drive ----

// Cancel, or closing the question, ends the click: nothing more goes to any drive and the
// window stays as it was. Continue with the drive still frozen asks again after one IDENTIFY;
// Continue and a failing IDENTIFY end the click.
TEST_F(SecureFormatTest, TheFrozenQuestion) {
    UseSystemDiskAnd(SmallBrandDrive(kSerial, true));
    TfrmMainForm& form = MakeForm();
    const int index = IndexOfDisk(1);
    Select(index);
    Fill(DriveOf(1));
    for (int answer : {101, static_cast<int>(mrCancel)}) {
        TakeDialogs();
        DriveOf(0).ClearCommandLog();
        DriveOf(1).ClearCommandLog();
        Answer({answer});
        ClickFormat();
        const std::vector<ShownDialog> shown = TakeDialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].instruction, T(42));
        EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{T(14), T(51)}));
        EXPECT_TRUE(DriveOf(0).CommandLog().empty());
        EXPECT_TRUE(DriveOf(1).CommandLog().empty());
        ExpectIdle(index);
    }

    Answer({100, 101});
    ClickFormat();
    EXPECT_EQ(Instructions(), (std::vector<std::string>{T(42), T(42)}));
    ASSERT_EQ(DriveOf(1).CommandLog().size(), 1u);
    EXPECT_EQ(DriveOf(1).CommandLog()[0].current.command, 0xEC);

    // Continue, and IDENTIFY fails: the click ends without asking again.
    DriveOf(1).Faults().Add(Fault("ata-error", 0xEC));
    Answer({100, 100});
    ClickFormat();
    EXPECT_EQ(Instructions(), std::vector<std::string>{T(42)});
    EXPECT_EQ(SecurityCommands(1), 0u);
    EXPECT_FALSE(AllZero(DriveOf(1)));
    ExpectIdle(index);
    (void)form;
}

// The user re-plugs the frozen drive while the question is open. Its volume's removal and
// arrival rescan the list when the question returns, which selects item 0: the system disk.
// The erase still goes to the re-plugged drive (found by its serial number and model), and the
// system disk receives no security command.
TEST_F(SecureFormatTest, AReplugDuringTheQuestionErasesTheReplugedDriveNeverTheSystemDisk) {
    UseSystemDiskAnd(SmallBrandDrive(kSerial, true));
    TfrmMainForm& form = MakeForm();
    ASSERT_EQ(IndexOfDisk(0), 0);
    const int index = IndexOfDisk(1);
    Select(index);
    Fill(DriveOf(0));
    Fill(DriveOf(1));
    TakeDialogs();
    std::string comboAtConfirmation;
    WhileNextDialogOpen([&] {
        ASSERT_TRUE(sim::ReplugDisk(Machine(), 1));
        Application->ProcessMessages();
        EXPECT_TRUE(form.RescanPending());
        WhileNextDialogOpen([&] { comboAtConfirmation = AnsiString(form.cboDrives->Text).str(); });
    });
    Answer({100, 100});
    ClickFormat();
    ASSERT_TRUE(WaitForEraseEnd());
    EXPECT_EQ(Instructions(), (std::vector<std::string>{T(42), T(15), T(16)}));
    EXPECT_EQ(comboAtConfirmation, Items()[static_cast<size_t>(index)]) << "the confirmation shows the chosen drive";
    EXPECT_TRUE(AllZero(DriveOf(1)));
    EXPECT_FALSE(AllZero(DriveOf(0)));
    EXPECT_EQ(SecurityCommands(0), 0u);
    EXPECT_EQ(form.cboDrives->ItemIndex, index);
    EXPECT_EQ(form.SavedIndex(), index);
}

// A re-plug that brings back another drive (with a volume, or without one so that no rescan
// runs and only IDENTIFY can tell), or none at all: the click ends, nothing is erased.
TEST_F(SecureFormatTest, AReplugOfAnotherDriveOrNoneErasesNothing) {
    struct Case {
        const char* name;
        bool volume;
        bool another;
    };
    for (const Case& c : {Case{"another drive", true, true}, Case{"another drive, no volume", false, true},
                          Case{"no drive", true, false}}) {
        SCOPED_TRACE(c.name);
        UseSystemDiskAnd(SmallBrandDrive(kSerial, true), c.volume);
        TfrmMainForm& form = MakeForm();
        Select(IndexOfDisk(1));
        TakeDialogs();
        Fill(DriveOf(0));
        WhileNextDialogOpen([&] {
            ASSERT_TRUE(sim::UnplugDisk(Machine(), 1));
            if (c.another) {
                sim::MachineBuilder other;
                other.Disk(1, sim::BusType::Usb, SmallBrandDrive("KV3A26190009002"));
                if (c.volume) other.Volume('E', 1);
                sim::PlugDevices(Machine(), other.Plan());
                Fill(DriveOf(1));
            }
            Application->ProcessMessages();
        });
        Answer({100, 100, 100});
        ClickFormat();
        Pump(10);
        EXPECT_EQ(Instructions(), std::vector<std::string>{T(42)});
        EXPECT_FALSE(form.Erasing());
        EXPECT_EQ(SecurityCommands(0), 0u);
        EXPECT_FALSE(AllZero(DriveOf(0)));
        if (c.another) {
            EXPECT_EQ(SecurityCommands(1), 0u);
            EXPECT_FALSE(AllZero(DriveOf(1)));
        }
    }
}

// A drive swapped on the same path while the confirmation is open, without a volume change:
// the list still names the chosen drive, so the erase starts, and the erase itself refuses the
// drive that answers, before any security command.
TEST_F(SecureFormatTest, TheEraseRefusesADriveSwappedAfterTheConfirmation) {
    UseSystemDiskAnd(SmallBrandDrive(), false);
    TfrmMainForm& form = MakeForm();
    const int index = IndexOfDisk(1);
    Select(index);
    TakeDialogs();
    WhileNextDialogOpen([&] {
        ASSERT_TRUE(sim::UnplugDisk(Machine(), 1));
        sim::PlugDevices(Machine(),
                         sim::MachineBuilder().Disk(1, sim::BusType::Usb, SmallBrandDrive("KV3A26190009002")).Plan());
        Fill(DriveOf(1));
    });
    Answer({100});
    ClickFormat();
    ASSERT_TRUE(WaitForEraseEnd());
    EXPECT_EQ(Instructions(), (std::vector<std::string>{T(15), T(17)}));
    EXPECT_EQ(SecurityCommands(1), 0u);
    EXPECT_FALSE(AllZero(DriveOf(1)));
    ExpectIdle(index);
    (void)form;
}

// Volumes that arrive while the confirmation is open rescan the list, which selects item 0, the
// system disk. After "Yes" the erase goes to the chosen drive, found again by its serial number
// and model although it came back on another bus (another path); never to item 0, and never to
// the drive that arrived with the same serial number but another model ahead of it in the list.
TEST_F(SecureFormatTest, AVolumeDuringTheConfirmationErasesTheChosenDriveOnly) {
    UseSystemDiskAnd(SmallBrandDrive());
    TfrmMainForm& form = MakeForm();
    Select(IndexOfDisk(1));
    Fill(DriveOf(0));
    TakeDialogs();
    WhileNextDialogOpen([&] {
        ASSERT_TRUE(sim::UnplugDisk(Machine(), 1));
        sim::DriveConfig twin = SmallBrandDrive();
        twin.model = "KORVANE KS3 128GB";
        sim::PlugDevices(Machine(), sim::MachineBuilder()
                                        .Disk(2, sim::BusType::Usb, twin)
                                        .Volume('F', 2)
                                        .Disk(5, sim::BusType::Sata, SmallBrandDrive())
                                        .Volume('E', 5)
                                        .Plan());
        Fill(DriveOf(2));
        Fill(DriveOf(5));
        Application->ProcessMessages();
        EXPECT_TRUE(form.RescanPending());
    });
    Answer({100});
    ClickFormat();
    ASSERT_TRUE(WaitForEraseEnd());
    ASSERT_LT(IndexOfDisk(2), IndexOfDisk(5)) << "the drive of the same serial number comes first";
    EXPECT_EQ(Instructions(), (std::vector<std::string>{T(15), T(16)}));
    EXPECT_TRUE(AllZero(DriveOf(5)));
    for (const int other : {0, 2}) {
        EXPECT_EQ(SecurityCommands(other), 0u) << "disk " << other;
        EXPECT_FALSE(AllZero(DriveOf(other))) << "disk " << other;
    }
    EXPECT_EQ(form.cboDrives->ItemIndex, IndexOfDisk(5));
}

// Twins: two brand drives that report the same serial number and model (as bridges that report
// one serial number for every drive do), beside the system disk, each with a volume. The erase
// goes to the chosen one, found on its own path, also after a rescan that lists its twin first;
// once its own path is gone the erase is refused as for a drive that is gone, whether its twin
// stays alone or the chosen drive comes back elsewhere beside it: nothing tells them apart. So
// too for a drive that had no twin when it was chosen and, its path gone, finds two look-alikes
// listed elsewhere: neither is taken for it.
TEST_F(SecureFormatTest, TwinsTheChosenOneOnItsPathOrNone) {
    constexpr const char* kTwinSerial = "KV3A26190009777";
    struct Case {
        const char* name;
        bool twins;                                  // disks 1 and 2 look alike from the start
        int chosen;                                  // the disk chosen in the combo
        std::function<void(sim::Machine&)> change;   // while the confirmation is open
        int erased;                                  // the disk erased, -1 none
    };
    const Case cases[] = {
        {"a stick arrives, the twin listed first", true, 2, [](sim::Machine& m) { sim::PlugDevices(m, Stick()); }, 2},
        {"the chosen drive gone, its twin left", true, 1, [](sim::Machine& m) { sim::UnplugDisk(m, 1); }, -1},
        {"the chosen drive back on another path beside its twin", true, 1,
         [&](sim::Machine& m) {
             sim::UnplugDisk(m, 1);
             sim::PlugDevices(m, sim::MachineBuilder()
                                     .Disk(5, sim::BusType::Sata, SmallBrandDrive(kTwinSerial))
                                     .Volume('H', 5)
                                     .Plan());
         },
         -1},
        {"a drive without a twin gone, two look-alikes elsewhere", false, 1,
         [&](sim::Machine& m) {
             sim::UnplugDisk(m, 1);
             sim::PlugDevices(m, sim::MachineBuilder()
                                     .Disk(5, sim::BusType::Sata, SmallBrandDrive(kTwinSerial))
                                     .Volume('H', 5)
                                     .Disk(6, sim::BusType::Usb, SmallBrandDrive(kTwinSerial))
                                     .Volume('I', 6)
                                     .Plan());
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MachineBuilder builder;
        builder.Disk(0, sim::BusType::Sata, SmallBrandDrive("KV3A26190000001")).Volume('C', 0);
        builder.Disk(1, sim::BusType::Sata, SmallBrandDrive(kTwinSerial)).Volume('F', 1);
        builder.Disk(2, sim::BusType::Sata, SmallBrandDrive(c.twins ? kTwinSerial : "KV3A26190009778")).Volume('G', 2);
        UseMachine(builder);
        TfrmMainForm& form = MakeForm();
        ASSERT_LT(IndexOfDisk(1), IndexOfDisk(2));
        Select(IndexOfDisk(c.chosen));
        for (int disk : {0, 1, 2}) Fill(DriveOf(disk));
        TakeDialogs();
        WhileNextDialogOpen([&] {
            c.change(Machine());
            for (int disk : {5, 6})
                if (Machine().FindDisk(disk) != nullptr) Fill(DriveOf(disk));
            Application->ProcessMessages();
            EXPECT_TRUE(form.RescanPending());
        });
        Answer({100});
        ClickFormat();
        ASSERT_TRUE(WaitForEraseEnd());
        Pump(10);
        EXPECT_FALSE(form.RescanPending());
        const std::vector<std::string> shown =
            c.erased < 0 ? std::vector<std::string>{T(15)} : std::vector<std::string>{T(15), T(16)};
        EXPECT_EQ(Instructions(), shown);
        for (int disk : {0, 1, 2, 5, 6}) {
            if (Machine().FindDisk(disk) == nullptr) continue;
            EXPECT_EQ(AllZero(DriveOf(disk)), disk == c.erased) << "disk " << disk;
            if (disk != c.erased) {
                EXPECT_EQ(SecurityCommands(disk), 0u) << "disk " << disk;
            }
        }
        if (c.erased >= 0) {
            EXPECT_EQ(form.cboDrives->ItemIndex, IndexOfDisk(c.erased));
        }
    }
}

// ---- while the erase runs ----

sim::MachinePlan Stick(int disk, char letter, const std::string& serial) {
    return sim::MachineBuilder().Disk(disk, sim::BusType::Usb, OtherDrive(serial)).Volume(letter, disk).Plan();
}

size_t IdentifyCount(sim::AtaDrive& drive) {
    size_t n = 0;
    for (const auto& e : drive.CommandLog()) n += e.current.command == 0xEC;
    return n;
}

// While the erase runs the window sends nothing of its own: the refresh, SIGN IN, the tray's
// update and a second click find the combo empty or the job running. Volumes that arrive are
// scanned once, after the erase; every close request (tray item, close link, window manager)
// waits, and the window closes after the erase's end steps.
TEST_F(SecureFormatTest, WhileTheEraseRuns) {
    UseSystemDiskAnd(SmallBrandDrive());
    TfrmMainForm& form = MakeForm();
    // One rescan's IDENTIFYs of a stick, for comparison.
    sim::PlugDevices(Machine(), Stick(2, 'F', "AH1T9K40002"));
    Pump(10);
    const size_t oneScan = IdentifyCount(DriveOf(2));
    ASSERT_GT(oneScan, 0u);

    const int index = IndexOfDisk(1);
    Select(index);
    TakeDialogs();
    Answer({100});
    EraseGate gate(*clock_, *Machine().FindDisk(1));
    form.ShowTab(2);
    form.LinkMouseEnter(form.lbFormat);  // the mouse that clicks lights the link
    ClickFormat();
    ASSERT_TRUE(gate.WaitHeld());
    EXPECT_EQ(Instructions(), std::vector<std::string>{T(15)});

    EXPECT_TRUE(form.Erasing());
    EXPECT_EQ(form.BusyMode(), bmSecureFormat);
    EXPECT_FALSE(form.cboDrives->Enabled);
    EXPECT_TRUE(Items().empty());
    for (TControl* link : {static_cast<TControl*>(form.lbFormat), static_cast<TControl*>(form.lbUpdate),
                           static_cast<TControl*>(form.lbScan), static_cast<TControl*>(form.lbClose)})
        EXPECT_FALSE(link->Visible) << link->Name.c_str();
    EXPECT_EQ(form.lbFormatW->Font->Color, TColor(0x808080));
    EXPECT_FALSE(form.imgT2h->Visible) << "a hidden link does not stay lit";

    for (int disk : {0, 1, 2}) DriveOf(disk).ClearCommandLog();
    sim::PlugDevices(Machine(), Stick(3, 'G', "AH1T9K40003"));
    Pump(10);
    sim::PlugDevices(Machine(), Stick(4, 'H', "AH1T9K40004"));
    Pump(10);
    form.tmrLifeTimer(form.tmrLife);
    form.RefreshDriveStatus();
    form.lbRegisterClick(form.lbRegister);
    form.FWUpdate1Click(form.FWUpdate1);
    form.lbFormatClick(form.lbFormat);
    form.CloseQuillbox1Click(form.CloseQuillbox1);
    form.lbCloseClick(form.lbClose);
    form.Close();
    Pump(600000, 60000);
    for (int disk : {0, 1, 2, 3, 4}) EXPECT_TRUE(DriveOf(disk).CommandLog().empty()) << "disk " << disk;
    EXPECT_TRUE(Items().empty()) << "no rescan during the erase";
    EXPECT_TRUE(form.RescanPending());
    EXPECT_TRUE(form.ClosePending());
    EXPECT_TRUE(form.Visible);
    EXPECT_TRUE(TakeDialogs().empty());

    gate.Release();
    ASSERT_TRUE(WaitForEraseEnd());
    Pump(10);
    EXPECT_EQ(Instructions(), std::vector<std::string>{T(16)});
    EXPECT_TRUE(AllZero(DriveOf(1)));
    // One rescan after the erase: both sticks listed, each identified as one scan does.
    EXPECT_EQ(Items().size(), 5u);
    EXPECT_EQ(IdentifyCount(DriveOf(3)), oneScan);
    EXPECT_EQ(IdentifyCount(DriveOf(4)), oneScan);
    EXPECT_FALSE(form.RescanPending());
    // Then the held close.
    EXPECT_FALSE(form.ClosePending());
    EXPECT_FALSE(form.Visible);
}

// The session's end (SIGTERM, twice) during an erase: the close is held, the erase runs to its
// end and leaves the drive neither enabled nor locked, its message closes without an answer,
// and then the window closes.
TEST_F(SecureFormatTest, TheSessionsEndDuringTheErase) {
    UseSystemDiskAnd(SmallBrandDrive());
    TfrmMainForm& form = MakeForm();
    Select(IndexOfDisk(1));
    Fill(DriveOf(1));
    TakeDialogs();
    Answer({100});
    EraseGate gate(*clock_, *Machine().FindDisk(1));
    ClickFormat();
    ASSERT_TRUE(gate.WaitHeld());
    Application->HandleSessionEndSignals();
    ::raise(SIGTERM);
    ASSERT_TRUE(test_support::PumpUntil([&] { return form.ClosePending(); }));
    ::raise(SIGTERM);
    Pump(10);
    EXPECT_TRUE(form.Visible) << "closed under a running erase";
    EXPECT_TRUE(form.Erasing());
    gate.Release();
    ASSERT_TRUE(WaitForEraseEnd());
    Pump(10);
    EXPECT_TRUE(AllZero(DriveOf(1)));
    EXPECT_FALSE(Enabled(DriveOf(1)));
    EXPECT_FALSE(Locked(DriveOf(1)));
    EXPECT_FALSE(form.Visible) << "the held close did not run after the erase";
}

}  // namespace
}  // namespace toolboxtest
