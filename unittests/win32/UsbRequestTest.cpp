// The USB hub and host-controller requests byte by byte, as a walk of the controllers, root
// hubs and ports reads them: names in two steps, node and connection information, descriptors
// and strings (malformed ones sent as they are), and the injected request failures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kUsbDriver = "{36fc9e60-c465-11cf-8056-444553540000}\\";

sim::DeviceNodePlan UsbNode(const std::string& id, const std::string& parent, int driver) {
    sim::DeviceNodePlan n;
    n.data.instanceId = id;
    n.parent = parent;
    n.data.properties[sim::devprop::kClassGuid] = sim::PropertyText(sim::guids::kUsbClass);
    if (driver >= 0) n.data.properties[sim::devprop::kDriver] = sim::PropertyText(kUsbDriver + std::string("000") + std::to_string(driver));
    return n;
}

sim::UsbDevicePlan Device(int port) {
    sim::UsbDevicePlan u;
    u.port = port;
    u.vendorId = 0xFE5A;
    u.productId = 0x1A01;
    return u;
}

sim::Fault Fault(const char* kind, DWORD ioctl, int64_t remaining) {
    sim::Fault f;
    f.kind = kind;
    f.ioctl = ioctl;
    f.remaining = remaining;
    return f;
}

// Host controller 0 with a 4-port root hub: a mass-storage device on port 1, an external
// 2-port hub on port 2 with a malformed device on its port 2, a port 3 short of power, an
// unconfigured device on port 4 whose first connection request fails. Host controller 2 has
// neither driver key nor root hub; controller 3 fails its first open.
std::shared_ptr<sim::Machine> UsbMachine() {
    using namespace sim;
    MachineBuilder b;
    DeviceNodePlan hc = UsbNode("PCI\\VEN_FACE&DEV_0A04\\3&1&0&E8", "", 0);
    hc.data.usbController = UsbControllerPlan{};
    DeviceNodePlan root = UsbNode("USB\\ROOT_HUB20\\4&1&0", hc.data.instanceId, 1);
    UsbHubPlan rootHub;
    rootHub.ports = 4;
    rootHub.portStates.push_back({3, DeviceNotEnoughPower});
    rootHub.faults.push_back({Fault("ioctl", IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, 1), 4});
    root.data.usbHub = rootHub;
    root.data.properties[devprop::kDeviceDesc] = PropertyText("USB Root Hub");

    DeviceNodePlan stick = UsbNode("USB\\VID_FE5A&PID_1A01\\SN1", root.data.instanceId, 2);
    stick.data.properties[devprop::kService] = PropertyText("USBSTOR");
    UsbDevicePlan stickUsb = Device(1);
    stickUsb.manufacturer = "ACME";
    stickUsb.product = "Stick";
    stickUsb.serial = "SN1";
    stick.data.usbDevice = stickUsb;

    DeviceNodePlan hub = UsbNode("USB\\VID_FE5A&PID_0B01\\5&2&0&2", root.data.instanceId, 3);
    hub.data.usbDevice = Device(2);
    UsbHubPlan external;
    external.ports = 2;
    external.busPowered = true;
    hub.data.usbHub = external;

    DeviceNodePlan odd = UsbNode("USB\\VID_FE5A&PID_0D01\\5&3&0&2", hub.data.instanceId, 4);
    UsbDevicePlan oddUsb = Device(2);
    oddUsb.deviceDescriptor = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x5A, 0xFE, 0x01, 0x0D, 0x00, 0x01, 1, 2, 3, 1};
    // A configuration with a descriptor of length 0 inside, and a wTotalLength of 40 over 30 bytes.
    oddUsb.configuration = {9, 2, 40, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 0xFF, 0, 0, 5,
                            0, 5, 0x81, 2, 0, 2, 0, 7, 5, 0x81, 2, 0};
    oddUsb.strings = {{1, "", Bytes{5, 3, 'A', 0, 'B'}}, {2, "", Bytes{0, 3}}, {3, "", Bytes{4, 2, 'x', 0}}};
    odd.data.usbDevice = oddUsb;

    DeviceNodePlan idle = UsbNode("USB\\VID_FE5A&PID_0E01\\SN4", root.data.instanceId, 5);
    UsbDevicePlan idleUsb = Device(4);
    idleUsb.configurationValue = 0;
    idle.data.usbDevice = idleUsb;

    DeviceNodePlan bare = UsbNode("PCI\\VEN_FACE&DEV_0A06\\3&1&0&D0", "", -1);
    bare.data.usbController = UsbControllerPlan{};
    bare.data.usbController->number = 2;
    DeviceNodePlan shy = UsbNode("PCI\\VEN_FACE&DEV_0A07\\3&1&0&D1", "", 6);
    shy.data.usbController = UsbControllerPlan{};
    shy.data.usbController->number = 3;
    shy.data.usbController->faults.push_back({Fault("open", 0, 1), 0});

    sim::DriveConfig drive;
    drive.sectors = 4096;
    return b.Disk(0, BusType::Sata, drive)
        .TreeNode(hc)
        .TreeNode(root)
        .TreeNode(stick)
        .TreeNode(hub)
        .TreeNode(odd)
        .TreeNode(idle)
        .TreeNode(bare)
        .TreeNode(shy)
        .Build();
}

HANDLE OpenUsb(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// One request with `in` as input and an output buffer of `outSize` bytes; `ok` false on failure.
struct Reply {
    bool ok = false;
    DWORD error = 0;
    DWORD returned = 0;
    Bytes out;
};

Reply UsbSend(HANDLE h, DWORD code, const Bytes& in, size_t outSize) {
    Reply r;
    r.out.assign(outSize, 0xCC);
    Bytes input = in;
    r.ok = DeviceIoControl(h, code, input.empty() ? nullptr : input.data(), static_cast<DWORD>(input.size()),
                           r.out.empty() ? nullptr : r.out.data(), static_cast<DWORD>(outSize), &r.returned, nullptr) != FALSE;
    r.error = r.ok ? 0 : GetLastError();
    return r;
}

uint32_t Le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

Bytes Le32Bytes(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::string WideAt(const Bytes& b, size_t at) {
    std::string s;
    for (; at + 1 < b.size() && (b[at] != 0 || b[at + 1] != 0); at += 2) s += static_cast<char>(b[at]);
    return s;
}

// A name read in the two steps of the walk: the small record for the size, then the whole.
std::string Name(HANDLE h, DWORD code, ULONG port) {
    const size_t header = port == 0 ? 4 : 8;
    const Bytes in = port == 0 ? Bytes{} : Le32Bytes(port);
    const Reply probe = UsbSend(h, code, in, header + 2);
    EXPECT_TRUE(probe.ok) << code;
    EXPECT_EQ(probe.returned, header + 2);
    const ULONG actual = Le32(probe.out, header - 4);
    const Reply full = UsbSend(h, code, in, actual);
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(full.returned, actual);
    if (port != 0) {
        EXPECT_EQ(Le32(full.out, 0), port);
    }
    return WideAt(full.out, header);
}

Bytes DescriptorRequest(ULONG port, uint8_t type, uint8_t index, uint16_t language, uint16_t length) {
    const Bytes head = Le32Bytes(port);
    return Bytes{head[0], head[1], head[2], head[3], 0x80, 6, index, type, uint8_t(language), uint8_t(language >> 8),
                 uint8_t(length), uint8_t(length >> 8)};
}

class Usb : public ::testing::Test {
protected:
    void SetUp() override {
        hcd_ = OpenUsb("\\\\.\\HCD0");
        ASSERT_NE(hcd_, INVALID_HANDLE_VALUE);
        rootName_ = Name(hcd_, IOCTL_USB_GET_ROOT_HUB_NAME, 0);
        hub_ = OpenUsb("\\\\.\\" + rootName_);
        ASSERT_NE(hub_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(hub_);
        CloseHandle(hcd_);
    }

    sim::ScopedVirtualClock clock_;
    sim::ScopedMachine machine_{UsbMachine()};
    HANDLE hcd_ = INVALID_HANDLE_VALUE, hub_ = INVALID_HANDLE_VALUE;
    std::string rootName_;
};

TEST_F(Usb, ControllersTheirDriverKeysAndRootHubs) {
    EXPECT_EQ(rootName_, "USB#ROOT_HUB20#4&1&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    EXPECT_EQ(Name(hcd_, IOCTL_GET_HCD_DRIVERKEY_NAME, 0), std::string(kUsbDriver) + "0000");
    EXPECT_EQ(UsbSend(hcd_, IOCTL_GET_HCD_DRIVERKEY_NAME, {}, 5).error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(OpenUsb("\\\\.\\HCD1"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE bare = OpenUsb("\\\\.\\hcd2");
    ASSERT_NE(bare, INVALID_HANDLE_VALUE);
    EXPECT_EQ(UsbSend(bare, IOCTL_GET_HCD_DRIVERKEY_NAME, {}, 6).error, static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(UsbSend(bare, IOCTL_USB_GET_ROOT_HUB_NAME, {}, 6).error, static_cast<DWORD>(ERROR_GEN_FAILURE));
    CloseHandle(bare);
    EXPECT_EQ(OpenUsb("\\\\.\\HCD3"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE shy = OpenUsb("\\\\.\\HCD3");   // the open fault fired once
    EXPECT_NE(shy, INVALID_HANDLE_VALUE);
    CloseHandle(shy);
    // The controller's request on a hub, and a hub's on a disk, are no requests of theirs.
    EXPECT_EQ(UsbSend(hub_, IOCTL_GET_HCD_DRIVERKEY_NAME, {}, 64).error, static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    HANDLE disk = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(UsbSend(disk, IOCTL_USB_GET_NODE_INFORMATION, {}, 76).error, static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(disk);
}

TEST_F(Usb, NodeInformationOfRootAndExternalHubs) {
    const Reply root = UsbSend(hub_, IOCTL_USB_GET_NODE_INFORMATION, Bytes(76, 0), 76);
    ASSERT_TRUE(root.ok);
    EXPECT_EQ(root.returned, 76u);
    EXPECT_EQ(Le32(root.out, 0), 0u);     // UsbHub
    EXPECT_EQ(root.out[4], 9);            // bDescriptorLength
    EXPECT_EQ(root.out[5], 0x29);         // hub descriptor
    EXPECT_EQ(root.out[6], 4);            // bNumberOfPorts
    EXPECT_EQ(root.out[75], 0);           // HubIsBusPowered
    EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_NODE_INFORMATION, {}, 75).error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    const std::string externalName = Name(hub_, IOCTL_USB_GET_NODE_CONNECTION_NAME, 2);
    EXPECT_EQ(externalName, "USB#VID_FE5A&PID_0B01#5&2&0&2#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");
    HANDLE external = OpenUsb("\\\\.\\" + externalName);
    ASSERT_NE(external, INVALID_HANDLE_VALUE);
    const Reply info = UsbSend(external, IOCTL_USB_GET_NODE_INFORMATION, {}, 76);
    EXPECT_EQ(info.out[6], 2);
    EXPECT_EQ(info.out[75], 1);
    CloseHandle(external);
    // A port without a hub has an empty name: only the record's own size is needed.
    const Reply none = UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_NAME, Le32Bytes(1), 10);
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(Le32(none.out, 4), 10u);
}

TEST_F(Usb, ConnectionInformationPortByPort) {
    const struct {
        ULONG port;
        uint32_t status;
        uint8_t isHub, configuration;
        uint32_t pipes;
        uint16_t vendor;
    } ports[] = {
        {1, DeviceConnected, 0, 1, 2, 0xFE5A},
        {2, DeviceConnected, 1, 1, 1, 0xFE5A},
        {3, DeviceNotEnoughPower, 0, 0, 0, 0},
        {4, DeviceConnected, 0, 0, 0, 0xFE5A},
    };
    // The first request on port 4 meets its injected failure.
    EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, Le32Bytes(4), 366).error,
              static_cast<DWORD>(ERROR_GEN_FAILURE));
    for (const auto& p : ports) {
        const Reply r = UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, Le32Bytes(p.port), 366);
        ASSERT_TRUE(r.ok) << p.port;
        EXPECT_EQ(r.returned, 35 + 11 * p.pipes) << p.port;
        EXPECT_EQ(Le32(r.out, 0), p.port);
        EXPECT_EQ(Le16(r.out, 4 + 8), p.vendor) << p.port;          // idVendor
        EXPECT_EQ(r.out[22], p.configuration) << p.port;            // CurrentConfigurationValue
        EXPECT_EQ(r.out[24], p.isHub) << p.port;                    // DeviceIsHub
        EXPECT_EQ(Le32(r.out, 27), p.pipes) << p.port;              // NumberOfOpenPipes
        EXPECT_EQ(Le32(r.out, 31), p.status) << p.port;             // ConnectionStatus
    }
    const Reply stick = UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, Le32Bytes(1), 366);
    EXPECT_EQ(stick.out[4], 18);                 // bLength of the device descriptor
    EXPECT_EQ(Le16(stick.out, 4 + 2), 0x0200);   // bcdUSB
    EXPECT_EQ(stick.out[4 + 14], 1);             // iManufacturer
    EXPECT_EQ(stick.out[23], 0);                 // LowSpeed
    EXPECT_EQ(Le16(stick.out, 25), 2);           // DeviceAddress: port + 1
    EXPECT_EQ(stick.out[35 + 2], 0x81);          // the first pipe's endpoint address
    EXPECT_EQ(stick.out[35 + 11 + 2], 0x02);
    EXPECT_EQ(stick.out[57], 0xCC);              // nothing past the pipes
    const Reply extended = UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, Le32Bytes(1), 366);
    EXPECT_EQ(extended.out[23], UsbHighSpeed);
    // Pipes that do not fit are left out; the count still tells them.
    const Reply short40 = UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, Le32Bytes(1), 40);
    ASSERT_TRUE(short40.ok);
    EXPECT_EQ(short40.returned, 35u);
    EXPECT_EQ(Le32(short40.out, 27), 2u);
    EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, Le32Bytes(1), 34).error,
              static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    for (ULONG bad : {0u, 5u})
        EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, Le32Bytes(bad), 366).error,
                  static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, {1, 0}, 366).error,
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Usb, DriverKeysOfThePorts) {
    EXPECT_EQ(Name(hub_, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 1), std::string(kUsbDriver) + "0002");
    EXPECT_EQ(Name(hub_, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 2), std::string(kUsbDriver) + "0003");
    EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, Le32Bytes(3), 64).error,
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Usb, DescriptorsAndStrings) {
    // The configuration: a 9-byte probe returns exactly 21 bytes and the total length; then all of it.
    const Reply probe = UsbSend(hub_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(1, 2, 0, 0, 9), 21);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.returned, 21u);
    EXPECT_EQ(Le32(probe.out, 0), 1u);
    EXPECT_EQ(Le16(probe.out, 4 + 2), 0x0200);   // the setup packet comes back as sent
    const uint16_t total = Le16(probe.out, 12 + 2);
    EXPECT_EQ(total, 32);
    const Reply whole = UsbSend(hub_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(1, 2, 0, 0, total),
                             12 + total);
    EXPECT_EQ(whole.returned, 12u + total);
    EXPECT_EQ(whole.out[12 + 9 + 5], 0x08);   // mass storage interface
    // Strings: the language list, then a string in a language of the list and in another.
    const Reply languages = UsbSend(hub_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(1, 3, 0, 0, 255), 267);
    EXPECT_EQ(Bytes(languages.out.begin() + 12, languages.out.begin() + 16), (Bytes{4, 3, 0x09, 0x04}));
    EXPECT_EQ(languages.returned, 16u);
    const Reply product = UsbSend(hub_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(1, 3, 2, 0x0409, 255), 267);
    EXPECT_EQ(product.returned, 12u + 12u);
    EXPECT_EQ(product.out[12], 12);
    EXPECT_EQ(product.out[13], 3);
    EXPECT_EQ(WideAt(Bytes(product.out.begin(), product.out.begin() + 24), 14), "Stick");
    const struct {
        ULONG port;
        uint8_t type, index;
        uint16_t language;
        DWORD error;
    } stalls[] = {
        {1, 3, 2, 0x0407, ERROR_GEN_FAILURE},    // a language the device does not have
        {1, 3, 9, 0x0409, ERROR_GEN_FAILURE},    // no such string
        {1, 2, 1, 0, ERROR_GEN_FAILURE},         // no second configuration
        {1, 6, 0, 0, ERROR_GEN_FAILURE},         // no such descriptor type
        {3, 1, 0, 0, ERROR_DEVICE_NOT_CONNECTED},
    };
    for (const auto& s : stalls)
        EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION,
                       DescriptorRequest(s.port, s.type, s.index, s.language, 255), 267).error,
                  s.error) << int(s.type) << "/" << int(s.index);
    EXPECT_EQ(UsbSend(hub_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, Bytes(11, 0), 267).error,
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const Reply device = UsbSend(hub_, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(1, 1, 0, 0, 18), 30);
    EXPECT_EQ(device.returned, 30u);
    EXPECT_EQ(device.out[12], 18);
}

// A malformed device sends what it has, byte for byte: the walk must judge it.
TEST_F(Usb, MalformedDescriptorsComeBackAsSent) {
    HANDLE external = OpenUsb("\\\\.\\" + Name(hub_, IOCTL_USB_GET_NODE_CONNECTION_NAME, 2));
    ASSERT_NE(external, INVALID_HANDLE_VALUE);
    // The configuration's zero-length descriptor ends the pipe list; the data is shorter than
    // its wTotalLength says.
    const Reply info = UsbSend(external, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, Le32Bytes(2), 366);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(Le32(info.out, 27), 0u);
    EXPECT_EQ(info.returned, 35u);
    const Reply probe = UsbSend(external, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(2, 2, 0, 0, 9), 21);
    EXPECT_EQ(Le16(probe.out, 12 + 2), 40);
    const Reply whole = UsbSend(external, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(2, 2, 0, 0, 40), 52);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.returned, 12u + 30u);
    EXPECT_EQ(whole.out[12 + 18], 0);   // the descriptor of length 0
    const struct {
        uint8_t index;
        Bytes bytes;
    } strings[] = {
        {1, {5, 3, 'A', 0, 'B'}},   // odd bLength
        {2, {0, 3}},                // length 0
        {3, {4, 2, 'x', 0}},        // not a string descriptor
    };
    for (const auto& s : strings) {
        const Reply r = UsbSend(external, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, DescriptorRequest(2, 3, s.index, 0x0409, 255), 267);
        ASSERT_TRUE(r.ok) << int(s.index);
        EXPECT_EQ(r.returned, 12 + s.bytes.size()) << int(s.index);
        EXPECT_EQ(Bytes(r.out.begin() + 12, r.out.begin() + 12 + static_cast<long>(s.bytes.size())), s.bytes);
    }
    CloseHandle(external);
}

// The default desktop: the bridge on port 2 of controller 0 has the driver key of the disk's
// controller node, the match that ties a USB disk to its port.
TEST(UsbDefault, TheBridgeDriverKeyMatchesTheDisksController) {
    sim::ScopedVirtualClock clock;
    sim::ScopedMachine machine(sim::Machine::Default());
    HANDLE hcd = OpenUsb("\\\\.\\HCD0");
    HANDLE hub = OpenUsb("\\\\.\\" + Name(hcd, IOCTL_USB_GET_ROOT_HUB_NAME, 0));
    ASSERT_NE(hub, INVALID_HANDLE_VALUE);
    const std::string key = Name(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 2);
    DEVINST disk = 0, controller = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&disk, const_cast<char*>("USBSTOR\\Disk&Ven_KORVANE&Prod_KS2_120GB&Rev_0731\\KV2B25330017862&0"), 0),
              CR_SUCCESS);
    ASSERT_EQ(CM_Get_Parent(&controller, disk, 0), CR_SUCCESS);
    char driver[256];
    ULONG length = sizeof driver;
    ASSERT_EQ(CM_Get_DevNode_Registry_PropertyA(controller, CM_DRP_DRIVER, nullptr, driver, &length, 0), CR_SUCCESS);
    EXPECT_EQ(key, driver);
    HANDLE second = OpenUsb("\\\\.\\HCD1");
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
    CloseHandle(hub);
    CloseHandle(hcd);
}

}  // namespace
