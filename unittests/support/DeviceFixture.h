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

    // Opens disk 0 of the current machine into handle_ as the system opens a physical drive.
    void OpenDrive() {
        handle_ = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
    }
    // Closes handle_ when it is open; the end of each test does so too.
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    void TearDown() override { Close(); }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_ = std::make_unique<sim::ScopedMachine>(OneDiskMachine().Build());
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace device_test
