// The fixture of the drive command library's tests: a virtual clock and a simulated machine
// made with the builder (by default one SATA disk 0 holding volume C:).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "device/DiskDevice.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32_testing.h"

namespace device_test {

inline sim::MachineBuilder OneDiskMachine() {
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    sim::MachineBuilder builder;
    builder.Disk(0, sim::BusType::Sata, drive).Volume('C', 0);
    return builder;
}

class DeviceTest : public ::testing::Test {
protected:
    // Installs `builder`'s machine in place of the current one; earlier devices keep working.
    void UseMachine(const sim::MachineBuilder& builder) {
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(builder.Build());
        win32::testing::TakeMessageBoxes();
    }
    sim::Machine& Machine() { return **machine_; }
    // A device made on the current machine.
    std::unique_ptr<DiskDevice> NewDevice() { return std::make_unique<DiskDevice>(""); }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_ = std::make_unique<sim::ScopedMachine>(OneDiskMachine().Build());
};

}  // namespace device_test
