// The fixture of the S.M.A.R.T., vendor-unique, EEPROM and secure-erase tests: one simulated
// disk 0 on the bus of a route, a device object, an open handle, the route tail that reaches
// the disk, and helpers for the drive's command log and the message lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"
#include "brand/BrandValues.h"
#include "device/DiskDevice.h"

namespace ops_test {

constexpr const char* kPath = "\\\\.\\PhysicalDrive0";
constexpr uint32_t kWindows7 = 11;   // OS version code of the default machine

// A route the system's callers use: the disk's bus and the route tail of its drive record.
struct Route {
    const char* name;   // a test-name part
    sim::BusType bus;
};

constexpr Route kSata{"SataAtaDirect", sim::BusType::Sata};
constexpr Route kUsb{"UsbScsiDirectSat", sim::BusType::Usb};
constexpr Route kScsi{"ScsiCmdIdeMiniport", sim::BusType::Scsi};
constexpr Route kRaid{"RaidLsiLogicMiniport", sim::BusType::Raid};
constexpr Route kAllRoutes[] = {kSata, kUsb, kScsi, kRaid};

inline std::string RouteName(const ::testing::TestParamInfo<Route>& info) { return info.param.name; }
// A route in a test's messages: its name rather than its bytes.
inline void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

inline RouteTail TailFor(sim::BusType bus) {
    RouteTail t;
    t.osVersion = kWindows7;
    t.timeoutSeconds = 60;
    t.isUsbOrSas = bus == sim::BusType::Usb || bus == sim::BusType::Sas;
    t.isScsi = bus == sim::BusType::Scsi;
    t.isRaid = bus == sim::BusType::Raid;
    return t;
}

inline sim::DriveConfig BrandDrive(const sim::VendorConfig& vendor = sim::BrambleVendor()) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    drive.vendor = vendor;
    return drive;
}

// An ATA error (ABRT) on `opcode` (and `features` when not -1), `remaining` times (-1 always).
inline sim::Fault AtaError(int opcode, int features = -1, int64_t remaining = -1) {
    sim::Fault f;
    f.kind = "ata-error";
    f.opcode = opcode;
    f.features = features;
    f.remaining = remaining;
    return f;
}

inline sim::Fault OpenFault(uint32_t error = 5) {
    sim::Fault f;
    f.kind = "open";
    f.error = error;
    return f;
}

class OpsTest : public device_test::DeviceTest {
protected:
    // Disk 0 on `route`'s bus with `drive` and `faults`; opens it and makes the device object.
    void Use(const Route& route, const sim::DriveConfig& drive = BrandDrive(),
             const std::vector<sim::Fault>& faults = {}) {
        Close();
        sim::MachineBuilder builder;
        builder.Disk(0, route.bus, drive);
        for (const sim::Fault& f : faults) builder.DiskFault(0, f);
        UseMachine(builder);
        device_ = NewDevice();
        route_ = TailFor(route.bus);
        OpenDrive();
    }

    sim::AtaDrive& Drive() { return Machine().FindDisk(0)->Drive(); }

    // The drive's commands as "opcode/features" texts ("FF/FC"), oldest first.
    std::vector<std::string> Commands() {
        std::vector<std::string> out;
        for (const sim::CommandLogEntry& e : Drive().CommandLog()) {
            char text[8];
            std::snprintf(text, sizeof text, "%02X/%02X", e.current.command, e.current.features);
            out.push_back(text);
        }
        return out;
    }

    // Seconds on the virtual clock since `start`.
    double Since(int64_t start) { return double(clock_->Counter() - start) / sim::kCounterFrequency; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& r : replies_) texts.push_back(r.Text.c_str());
        return texts;
    }
    bool Has(const std::string& text, int32_t colour) const {
        for (const auto& r : replies_)
            if (text == r.Text.c_str() && r.Colour == colour) return true;
        return false;
    }
    size_t CountStarting(const std::string& head, int32_t colour) const {
        size_t n = 0;
        for (const auto& r : replies_) n += r.Colour == colour && std::string(r.Text.c_str()).rfind(head, 0) == 0;
        return n;
    }

    std::unique_ptr<DiskDevice> device_ = NewDevice();
    RouteTail route_ = TailFor(sim::BusType::Sata);
    MessageList replies_;
};

}  // namespace ops_test
