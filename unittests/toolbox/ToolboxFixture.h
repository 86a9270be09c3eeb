// The toolbox window's tests run headless on machines built in code and on the virtual clock:
// the drives they use, a fixture that makes the window as the application does, and the record
// of the task dialogs it shows with their scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/AtaDrive.h"
#include "platform/sim/Clock.h"
#include "platform/sim/HotPlug.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/sim/VendorChannel.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/AdvTaskDialog.h"
#include "platform/win32/win32_testing.h"
#include "toolbox/MainForm.h"
#include "toolbox/NComboBox.h"

namespace toolboxtest {

// Another maker's drive (no vendor-unique channel): customer code 255.
inline sim::DriveConfig OtherDrive(const std::string& serial = "AH1T9K40712") {
    sim::DriveConfig drive;
    drive.model = "ARDENT HDX 1TB";
    drive.serial = serial;
    drive.firmware = "AH10C3";
    drive.sectors = 1 << 21;
    return drive;
}

// A brand drive ("KS3A0256" decodes to customer 13) of 256 GB with power-on hours 4213.
inline sim::DriveConfig BrandDrive(const std::string& serial = "KV3A26190004170") {
    sim::DriveConfig drive;
    drive.model = "KORVANE KS3 256GB";
    drive.serial = serial;
    drive.firmware = "KV3R1042";
    drive.sectors = 500118192;
    sim::SetProductIdentifier(drive, "KS3A0256");
    drive.vendor = sim::BrambleVendor("KS3A0256");
    drive.vendor.temperature = 0;
    drive.vendor.sataSpeed = 3;
    drive.vendor.reservedSpace = 100;
    sim::SmartAttribute hours;
    hours.id = 9;
    hours.current = 99;
    hours.worst = 99;
    hours.threshold = 0;
    hours.raw = 4213;
    drive.smart.push_back(hours);
    return drive;
}

// A USB stick with a fixed volume E: (a scan drops disks with removable volumes or media).
inline sim::MachinePlan Stick() {
    sim::DriveConfig stick = OtherDrive("STICK0001");
    stick.model = "FLASHY STICK 16GB";
    stick.sectors = 1 << 20;
    return sim::MachineBuilder().Disk(3, sim::BusType::Usb, stick).Volume('E', 3).Plan();
}

// One shown task dialog.
struct ShownDialog {
    std::string title, instruction, content;
    std::vector<std::string> buttons;
};

class ToolboxTest : public ::testing::Test {
protected:
    ToolboxTest();
    ~ToolboxTest() override;

    void UseMachine(const sim::MachineBuilder& builder);
    sim::Machine& Machine() { return **machine_; }

    // The window as the application makes it: the constructor, then OnCreate; with `activate`
    // also its first activation (which ends the start-up guard).
    TfrmMainForm& MakeForm(bool activate = true);
    TfrmMainForm& Form() { return *form_; }
    void DropForm();

    // Lets `ms` pass on the virtual clock in steps of `stepMs`, with the message loop running a
    // round after each step (timers, posted messages, device changes).
    void Pump(int ms = 0, int stepMs = 10);

    // The dialogs shown since the last take.
    std::vector<ShownDialog> TakeDialogs();
    // The answers of the next dialogs (100 the first button, 101 the second, mrCancel closed);
    // after them a dialog answers as closed.
    void Answer(std::vector<int> answers);
    // Runs while the next dialog is open, once.
    void WhileNextDialogOpen(std::function<void()> action);
    // The most dialogs that were open at once.
    int MostOpenAtOnce() const { return mostOpen_; }

    // The combo's item texts.
    std::vector<std::string> Items();

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_;
    std::unique_ptr<TfrmMainForm> form_;
    bool previousRecordOnly_ = false;

private:
    std::vector<int> answers_;
    std::function<void()> whileOpen_;
    int open_ = 0;
    int mostOpen_ = 0;
};

}  // namespace toolboxtest
