// The fixture of the drive-discovery tests: a virtual clock, a simulated machine made with the
// builder (or the embedded default), an enumerator on it, and small makers of drives and device
// nodes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/DiskEnumerator.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32_testing.h"

namespace discovery_test {

// A small SSD of another maker (no vendor-unique channel).
inline sim::DriveConfig PlainSsd(const std::string& model = "PLAIN SSD 64GB", const std::string& firmware = "PS100") {
    sim::DriveConfig drive;
    drive.model = model;
    drive.firmware = firmware;
    drive.serial = "PS0000001";
    drive.sectors = 1 << 20;
    return drive;
}

// A brand drive: vendor-unique channel and EEPROM, with a product identifier unless it is empty.
inline sim::DriveConfig BrandSsd(const std::string& productIdentifier, const std::string& firmwareName = "") {
    sim::DriveConfig drive;
    drive.model = "KORVANE KS3 256GB";
    drive.firmware = "KV3R1042";
    drive.serial = "KV3A0000001";
    drive.sectors = 1 << 20;
    drive.worldWideName = 0x50A5EED000000001ULL;
    if (!productIdentifier.empty()) sim::SetProductIdentifier(drive, productIdentifier);
    drive.vendor = sim::BrambleVendor(firmwareName.empty() ? productIdentifier : firmwareName);
    drive.vendor.eepromPcba = "KPB3A0001";
    return drive;
}

// A device node with its enumerator name (the instance ID's first part).
inline sim::DeviceNodePlan Node(const std::string& id, const std::string& parent = "") {
    sim::DeviceNodePlan n;
    n.data.instanceId = id;
    n.parent = parent;
    n.data.properties[sim::devprop::kEnumeratorName] = sim::PropertyText(id.substr(0, id.find('\\')));
    return n;
}

inline void SetText(sim::DeviceNodePlan& node, uint32_t property, const std::string& text) {
    node.data.properties[property] = sim::PropertyText(text);
}

inline void SetNumber(sim::DeviceNodePlan& node, uint32_t property, uint32_t number) {
    node.data.properties[property] = sim::PropertyNumber(number);
}

// A controller node of a class and service.
inline sim::DeviceNodePlan Controller(const std::string& id, const std::string& className, const std::string& service,
                                      const std::string& parent = "") {
    sim::DeviceNodePlan n = Node(id, parent);
    SetText(n, sim::devprop::kClass, className);
    SetText(n, sim::devprop::kClassGuid,
            className == "SCSIAdapter" ? sim::guids::kScsiAdapterClass : sim::guids::kHdcClass);
    SetText(n, sim::devprop::kService, service);
    SetText(n, sim::devprop::kDeviceDesc, className + " controller");
    return n;
}

// A disk node of physical drive `disk`.
inline sim::DeviceNodePlan DiskNode(const std::string& id, const std::string& parent, int disk,
                                    const std::string& friendlyName = "Test Disk") {
    sim::DeviceNodePlan n = Node(id, parent);
    SetText(n, sim::devprop::kClass, "DiskDrive");
    SetText(n, sim::devprop::kClassGuid, sim::guids::kDiskDriveClass);
    SetText(n, sim::devprop::kService, "disk");
    SetText(n, sim::devprop::kFriendlyName, friendlyName);
    n.data.disk = disk;
    return n;
}

// USB nodes: a host controller with its number and driver key, a hub, a device on a port.
constexpr const char* kUsbClassGuid = "{36fc9e60-c465-11cf-8056-444553540000}";

inline sim::DeviceNodePlan UsbControllerNode(const std::string& id, int number, const std::string& driverIndex) {
    sim::DeviceNodePlan n = Node(id);
    SetText(n, sim::devprop::kClass, "USB");
    SetText(n, sim::devprop::kClassGuid, kUsbClassGuid);
    SetText(n, sim::devprop::kService, "usbehci");
    SetText(n, sim::devprop::kDeviceDesc, "Test Host Controller " + std::to_string(number));
    SetText(n, sim::devprop::kDriver, std::string(kUsbClassGuid) + "\\" + driverIndex);
    sim::UsbControllerPlan plan;
    plan.number = number;
    n.data.usbController = plan;
    return n;
}

inline sim::DeviceNodePlan UsbHubNode(const std::string& id, const std::string& parent, int ports,
                                      const std::string& description = "USB Root Hub") {
    sim::DeviceNodePlan n = Node(id, parent);
    SetText(n, sim::devprop::kClass, "USB");
    SetText(n, sim::devprop::kClassGuid, kUsbClassGuid);
    SetText(n, sim::devprop::kService, "usbhub");
    if (!description.empty()) SetText(n, sim::devprop::kDeviceDesc, description);
    sim::UsbHubPlan plan;
    plan.ports = ports;
    n.data.usbHub = plan;
    return n;
}

inline sim::DeviceNodePlan UsbDeviceNode(const std::string& id, const std::string& parent, int port,
                                         const std::string& driverIndex, const std::string& service = "USBSTOR",
                                         const std::string& description = "USB Mass Storage Device") {
    sim::DeviceNodePlan n = Node(id, parent);
    SetText(n, sim::devprop::kClass, "USB");
    SetText(n, sim::devprop::kClassGuid, kUsbClassGuid);
    SetText(n, sim::devprop::kService, service);
    SetText(n, sim::devprop::kDeviceDesc, description);
    SetText(n, sim::devprop::kDriver, std::string(kUsbClassGuid) + "\\" + driverIndex);
    sim::UsbDevicePlan plan;
    plan.port = port;
    plan.manufacturer = "PLAIN";
    plan.product = "SSD Bridge";
    plan.serial = "SER" + std::to_string(port);
    n.data.usbDevice = plan;
    return n;
}

// Controller 0 with a 4-port root hub and a USB bridge (driver key 0010) on port `port` holding
// disk `disk`.
inline void AddUsbDisk(sim::MachineBuilder& b, int disk, int port = 2) {
    b.TreeNode(UsbControllerNode("PCI\\VEN_FACE&DEV_0A04\\3&1&0&E8", 0, "0000"))
        .TreeNode(UsbHubNode("USB\\ROOT_HUB20\\4&1&0", "PCI\\VEN_FACE&DEV_0A04\\3&1&0&E8", 4))
        .TreeNode(UsbDeviceNode("USB\\VID_FE5A&PID_1A01\\SER", "USB\\ROOT_HUB20\\4&1&0", port, "0010"))
        .TreeNode(DiskNode("USBSTOR\\Disk&Ven_PLAIN&Prod_SSD\\SER&0", "USB\\VID_FE5A&PID_1A01\\SER", disk,
                           "PLAIN SSD USB Device"));
}

class DiscoveryTest : public ::testing::Test {
protected:
    // Installs `machine` in place of the current one.
    void UseMachine(std::shared_ptr<sim::Machine> machine) {
        enumerator_.reset();
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(std::move(machine));
        win32::testing::TakeMessageBoxes();
    }
    void UseMachine(const sim::MachineBuilder& builder) { UseMachine(builder.Build()); }
    sim::Machine& Machine() { return **machine_; }

    // The enumerator of the current machine (made at the first use).
    DiskEnumerator& Enumerator() {
        if (!enumerator_) enumerator_ = std::make_unique<DiskEnumerator>();
        return *enumerator_;
    }
    void NewEnumerator() {
        enumerator_.reset();
        enumerator_ = std::make_unique<DiskEnumerator>();
    }

    // One scan as every caller makes it: ListAllDrives, then EnumerateDrives.
    std::vector<_HARD_DRIVE> Scan() {
        std::vector<_HARD_DRIVE> drives;
        Enumerator().ListAllDrives();
        EXPECT_TRUE(Enumerator().EnumerateDrives(drives));
        return drives;
    }

    // The only drive of a scan.
    _HARD_DRIVE ScanOne() {
        const std::vector<_HARD_DRIVE> drives = Scan();
        EXPECT_EQ(drives.size(), 1u);
        return drives.empty() ? _HARD_DRIVE{} : drives.front();
    }

    void TearDown() override {
        enumerator_.reset();
        machine_.reset();
    }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_ = std::make_unique<sim::ScopedMachine>(sim::MachineBuilder().Build());
    std::unique_ptr<DiskEnumerator> enumerator_;
};

}  // namespace discovery_test
