// The USB controller and hub tree: controllers by number, root and external hubs, port labels,
// the collection and its port paths, configuration and string descriptors (malformed ones
// included), failing requests and hubs, and the release of every handle.
#include <algorithm>
#include <cstring>
#include <memory>

#include "DiscoveryFixture.h"

namespace {

using namespace discovery_test;

const char* const kHc0 = "PCI\\VEN_FACE&DEV_0A04\\3&1&0&E8";
const char* const kHc2 = "PCI\\VEN_FACE&DEV_0A05\\3&1&0&D0";
const char* const kRoot0 = "USB\\ROOT_HUB20\\4&1&0";
const char* const kRoot2 = "USB\\ROOT_HUB\\4&2&0";
const char* const kHub = "USB\\VID_05E3&PID_0608\\5&1";

// HCD0: a 4-port root hub with a storage device (port 1), an external hub (port 2: port 1 empty,
// port 2 a device with two languages), nothing but too little power (port 3), nothing (port 4).
// HCD2: a 2-port root hub with a device that is not configured (port 1) and one whose status has
// no text (port 2).
sim::MachineBuilder UsbMachine(bool hubDescription = true, bool hubOpens = true) {
    sim::DeviceNodePlan root0 = UsbHubNode(kRoot0, kHc0, 4);
    root0.data.usbHub->portStates.push_back({3, DeviceNotEnoughPower});
    sim::DeviceNodePlan hub = UsbDeviceNode(kHub, kRoot0, 2, "0011", "usbhub", hubDescription ? "Generic USB Hub" : "");
    if (!hubDescription) hub.data.properties.erase(sim::devprop::kDeviceDesc);
    sim::UsbHubPlan hubPlan;
    hubPlan.ports = 2;
    if (!hubOpens) hubPlan.faults.push_back({sim::Fault{"open"}, 0});
    hub.data.usbHub = hubPlan;
    hub.data.usbDevice->function = "hub";
    sim::DeviceNodePlan mouse = UsbDeviceNode("USB\\VID_0001&PID_0002\\6&1", kHub, 2, "0012", "mouhid", "Test Mouse");
    mouse.data.usbDevice->languages = {0x0409, 0x0407};
    mouse.data.usbDevice->configurationName = "Standard";
    sim::DeviceNodePlan idle = UsbDeviceNode("USB\\VID_0001&PID_0003\\6&2", kRoot2, 1, "0013", "other", "Idle Device");
    idle.data.usbDevice->configurationValue = 0;
    sim::DeviceNodePlan odd = UsbDeviceNode("USB\\VID_0001&PID_0004\\6&3", kRoot2, 2, "0014", "other", "Odd Device");
    odd.data.usbDevice->status = 12;

    sim::MachineBuilder b;
    b.TreeNode(UsbControllerNode(kHc0, 0, "0000"))
        .TreeNode(root0)
        .TreeNode(UsbDeviceNode("USB\\VID_FE5A&PID_1A01\\SER1", kRoot0, 1, "0010"))
        .TreeNode(hub)
        .TreeNode(mouse)
        .TreeNode(UsbControllerNode(kHc2, 2, "0001"))
        .TreeNode(UsbHubNode(kRoot2, kHc2, 2, ""))
        .TreeNode(idle)
        .TreeNode(odd);
    return b;
}

// The text of a string descriptor element.
std::string Text(const _STRING_DESCRIPTOR_NODE& e) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(e.StringDescriptor);
    std::string text;
    for (int i = 2; i + 1 < bytes[0]; i += 2) text += static_cast<char>(bytes[i]);
    return text;
}

TEST_F(DiscoveryTest, UsbTreeLabelsAndCounts) {
    UseMachine(UsbMachine());
    const size_t handlesBefore = win32::testing::OpenHandleCount();
    auto usb = std::make_unique<UsbDevice>();
    const std::vector<_HC>& controllers = *usb->EnumerateControllers();
    ASSERT_EQ(controllers.size(), 2u);
    EXPECT_EQ(controllers[0].Path, "\\\\.\\HCD0");
    EXPECT_EQ(controllers[0].Description, "Test Host Controller 0");
    EXPECT_EQ(controllers[0].DriverKey, std::string(kUsbClassGuid) + "\\0000");
    EXPECT_NE(controllers[0].ClassImageIndex, -1);
    EXPECT_EQ(controllers[1].Path, "\\\\.\\HCD2");
    EXPECT_EQ(usb->ConnectedCount, 4);   // storage, hub, mouse, the idle device
    EXPECT_EQ(usb->HubCount, 1);

    ASSERT_EQ(controllers[0].RootHub.size(), 1u);
    const _USBDEVICE& root = controllers[0].RootHub[0];
    EXPECT_EQ(root.Label, "RootHub");
    EXPECT_EQ(root.IsRootHub, 1);
    EXPECT_EQ(root.Connected, 1);
    EXPECT_EQ(root.HubPath, "\\\\.\\" + root.HubName);
    ASSERT_TRUE(root.NodeInfo);
    EXPECT_EQ(root.NodeInfo->u.HubInformation.HubDescriptor.bNumberOfPorts, 4);
    ASSERT_EQ(root.Children.size(), 4u);
    EXPECT_EQ(root.Children[0].Label, "[Port1] DeviceConnected :  USB Mass Storage Device");
    EXPECT_EQ(root.Children[1].Label, "[Port2] DeviceConnected :  Generic USB Hub");
    EXPECT_EQ(root.Children[2].Label, "[Port3] DeviceNotEnoughPower");
    EXPECT_EQ(root.Children[3].Label, "[Port4] NoDeviceConnected");
    EXPECT_EQ(root.Children[3].DriverKey, "");

    const _USBDEVICE& hub = root.Children[1];
    EXPECT_EQ(hub.IsHub, 1);
    EXPECT_EQ(hub.IsRootHub, 0);
    ASSERT_EQ(hub.Children.size(), 2u);
    EXPECT_EQ(hub.Children[0].Label, "[Port1] NoDeviceConnected");
    const _USBDEVICE& mouse = hub.Children[1];
    EXPECT_EQ(mouse.Label, "[Port2] DeviceConnected :  Test Mouse");

    // Configuration descriptor whole; strings: the language list, then manufacturer, product,
    // serial number and the configuration's name, each in both languages.
    ASSERT_TRUE(mouse.ConfigDescriptor);
    EXPECT_EQ(mouse.ConfigDescriptor->Data[1], USB_CONFIGURATION_DESCRIPTOR_TYPE);
    std::vector<std::pair<int, std::string>> strings;
    for (const _STRING_DESCRIPTOR_NODE* e = mouse.StringDescriptors.get(); e != nullptr; e = e->Next) {
        strings.emplace_back(e->DescriptorIndex, e->DescriptorIndex == 0 ? "" : Text(*e));
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {0, ""}, {1, "PLAIN"}, {1, "PLAIN"}, {2, "SSD Bridge"}, {2, "SSD Bridge"}, {3, "SER2"}, {3, "SER2"},
        {4, "Standard"}, {4, "Standard"}};
    EXPECT_EQ(strings, expected);
    EXPECT_EQ(mouse.StringDescriptors->Next->LanguageID, 0x0409);
    EXPECT_EQ(mouse.StringDescriptors->Next->Next->LanguageID, 0x0407);

    const _USBDEVICE& idle = controllers[1].RootHub.at(0).Children.at(0);
    EXPECT_EQ(idle.NotConfigured, 1);
    EXPECT_EQ(controllers[1].RootHub[0].Children.at(1).Label, "[Port2] Unknown :  Odd Device");

    // A second walk releases the first one's handles; deleting the object releases the rest.
    usb->EnumerateControllers();
    usb.reset();
    EXPECT_EQ(win32::testing::OpenHandleCount(), handlesBefore);
}

TEST_F(DiscoveryTest, UsbCollectionAndPortPaths) {
    UseMachine(UsbMachine());
    DiskEnumerator& e = Enumerator();
    e.CollectUsbDevices();
    std::vector<std::string> paths;
    for (const AnsiString& p : e.UsbPortPaths) paths.push_back(p.str());
    // Root hubs are collected, external hubs, idle ports, unconfigured devices and failed ports
    // are not; the second controller is numbered 2 by position.
    EXPECT_EQ(paths, (std::vector<std::string>{"1-1", "1-1-1", "1-1-2-2", "2-1"}));
    ASSERT_EQ(e.UsbDevices.size(), 4u);
    EXPECT_EQ(e.UsbDevices[1].DriverKey, std::string(kUsbClassGuid) + "\\0010");
    for (const _USBDEVICE& d : e.UsbDevices) EXPECT_EQ(d.Hub, INVALID_HANDLE_VALUE);
}

TEST_F(DiscoveryTest, UsbHubsWithoutDescriptionOrThatCannotBeOpened) {
    UseMachine(UsbMachine(false));
    UsbDevice usb;
    const _USBDEVICE& hub = usb.EnumerateControllers()->at(0).RootHub.at(0).Children.at(1);
    EXPECT_EQ(hub.Label, "[Port2] DeviceConnected :  " + hub.HubName);
    EXPECT_EQ(hub.HubName, "USB#VID_05E3&PID_0608#5&1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}");

    UseMachine(UsbMachine(true, false));
    UsbDevice closed;
    const _USBDEVICE& shut = closed.EnumerateControllers()->at(0).RootHub.at(0).Children.at(1);
    EXPECT_EQ(shut.IsHub, 1);
    EXPECT_EQ(shut.Label, "");
    EXPECT_FALSE(shut.ConnectionInfo);
    EXPECT_TRUE(shut.Children.empty());
    EXPECT_EQ(shut.Hub, INVALID_HANDLE_VALUE);
}

// A chain of external hubs below controller 0's 2-port root hub, each on port 1 of the one
// above; the last hub holds the storage device of AddUsbDisk's bridge.
sim::MachineBuilder HubChain(int hubs) {
    sim::MachineBuilder b;
    b.TreeNode(UsbControllerNode(kHc0, 0, "0000")).TreeNode(UsbHubNode(kRoot0, kHc0, 2));
    std::string parent = kRoot0;
    for (int i = 0; i < hubs; ++i) {
        const std::string id = "USB\\VID_05E3&PID_0608\\CHAIN" + std::to_string(i);
        sim::DeviceNodePlan hub = UsbDeviceNode(id, parent, 1, "1" + std::to_string(i), "usbhub", "Generic USB Hub");
        sim::UsbHubPlan plan;
        plan.ports = 2;
        hub.data.usbHub = plan;
        b.TreeNode(hub);
        parent = id;
    }
    b.TreeNode(UsbDeviceNode("USB\\VID_FE5A&PID_1A01\\DEEP", parent, 2, "0010"));
    return b;
}

// The depth of the deepest hub a walk kept (the root hub is 0).
int HubDepthOf(const _USBDEVICE& node) {
    int deepest = 0;
    for (const _USBDEVICE& child : node.Children)
        if (child.IsHub == 1 && !child.Children.empty()) deepest = std::max(deepest, 1 + HubDepthOf(child));
    return deepest;
}

// The deepest level of an enumerator's copy of the device tree (the root is 0).
int LevelsBelow(const _DEVICE_NODE& node) {
    int deepest = 0;
    for (const _DEVICE_NODE& child : node.Children) deepest = std::max(deepest, 1 + LevelsBelow(child));
    return deepest;
}

// A hub name met twice in one walk (here a second hub that repeats the first one's instance ID,
// so that both ports lead to one hub) is walked once: the second port keeps a hub that was not
// opened, and nothing of the first hub is listed twice.
TEST_F(DiscoveryTest, UsbWalkOpensEachHubOnce) {
    sim::MachineBuilder b = UsbMachine();
    sim::DeviceNodePlan again = UsbDeviceNode(kHub, kRoot0, 4, "0019", "usbhub", "Generic USB Hub");
    again.repeatsId = true;
    sim::UsbHubPlan plan;
    plan.ports = 2;
    again.data.usbHub = plan;
    b.TreeNode(again);
    UseMachine(b);
    const size_t handlesBefore = win32::testing::OpenHandleCount();
    {
        UsbDevice usb;
        const _USBDEVICE& root = usb.EnumerateControllers()->at(0).RootHub.at(0);
        const _USBDEVICE& first = root.Children.at(1);
        const _USBDEVICE& second = root.Children.at(3);
        EXPECT_EQ(first.Children.size(), 2u);
        EXPECT_EQ(second.IsHub, 1);
        EXPECT_TRUE(second.Children.empty());
        EXPECT_EQ(second.Hub, INVALID_HANDLE_VALUE);
        EXPECT_EQ(usb.HubCount, 2);
    }
    EXPECT_EQ(win32::testing::OpenHandleCount(), handlesBefore);

    DiskEnumerator& e = Enumerator();
    e.CollectUsbDevices();
    std::vector<std::string> paths;
    for (const AnsiString& p : e.UsbPortPaths) paths.push_back(p.str());
    EXPECT_EQ(paths, (std::vector<std::string>{"1-1", "1-1-1", "1-1-2-2", "2-1"}));
}

// Hubs nested deeper than the walk's limit are kept as hubs that were not opened; a chain of
// thousands of hubs loads, walks and scans at once: the USB walk and the device-tree walk stop
// at their depth limits, and the tree's checks of a description are linear.
TEST_F(DiscoveryTest, UsbWalkStopsAtItsDepthLimit) {
    UseMachine(HubChain(kUsbHubDepthLimit + 3));
    UsbDevice usb;
    const _USBDEVICE& root = usb.EnumerateControllers()->at(0).RootHub.at(0);
    EXPECT_EQ(HubDepthOf(root), kUsbHubDepthLimit);
    EXPECT_EQ(usb.HubCount, kUsbHubDepthLimit + 1);   // the first hub not opened is still counted

    UseMachine(HubChain(kUsbHubDepthLimit));
    UsbDevice within;
    EXPECT_EQ(HubDepthOf(within.EnumerateControllers()->at(0).RootHub.at(0)), kUsbHubDepthLimit);
    EXPECT_EQ(within.ConnectedCount, kUsbHubDepthLimit + 1);   // the device below the last hub

    UseMachine(HubChain(3000));
    EXPECT_TRUE(Scan().empty());
    EXPECT_EQ(HubDepthOf(Enumerator().Usb->Controllers.at(0).RootHub.at(0)), kUsbHubDepthLimit);
    EXPECT_EQ(LevelsBelow(Enumerator().RootNode), kDeviceTreeDepthLimit);
}

// A wide tree (250 hubs of 10 devices each on one root hub) walks at once: each port's driver key
// is found in one index of the devnodes, each hub by one index of the interface names.
TEST_F(DiscoveryTest, UsbWalkOfAWideTree) {
    sim::MachineBuilder b;
    b.TreeNode(UsbControllerNode(kHc0, 0, "0000")).TreeNode(UsbHubNode(kRoot0, kHc0, 250));
    for (int h = 1; h <= 250; ++h) {
        const std::string hubId = "USB\\VID_05E3&PID_0608\\WIDE" + std::to_string(h);
        sim::DeviceNodePlan hub = UsbDeviceNode(hubId, kRoot0, h, "H" + std::to_string(h), "usbhub", "Generic USB Hub");
        sim::UsbHubPlan plan;
        plan.ports = 10;
        hub.data.usbHub = plan;
        b.TreeNode(hub);
        for (int p = 1; p <= 10; ++p) {
            const std::string key = std::to_string(h) + "-" + std::to_string(p);
            b.TreeNode(UsbDeviceNode(hubId + "\\" + key, hubId, p, "D" + key, "other", "Device " + key));
        }
    }
    UseMachine(b);
    UsbDevice usb;
    const _USBDEVICE& root = usb.EnumerateControllers()->at(0).RootHub.at(0);
    EXPECT_EQ(usb.HubCount, 250);
    EXPECT_EQ(usb.ConnectedCount, 2750);
    ASSERT_EQ(root.Children.size(), 250u);
    const _USBDEVICE& last = root.Children.back().Children.at(9);
    EXPECT_EQ(last.Label, "[Port10] DeviceConnected :  Device 250-10");
    EXPECT_EQ(root.Children.front().Label, "[Port1] DeviceConnected :  Generic USB Hub");
}

// Failing requests: a controller that cannot be opened is skipped; one whose root hub cannot be
// read keeps no root hub; a port whose connection cannot be read gets no node.
TEST_F(DiscoveryTest, UsbRequestFaults) {
    sim::MachineBuilder b = UsbMachine();
    sim::DeviceNodePlan noRoot = UsbControllerNode("PCI\\VEN_FACE&DEV_0A06\\3&1&0&C0", 3, "0002");
    noRoot.data.usbController->faults.push_back({sim::Fault{"ioctl"}, 0});
    noRoot.data.usbController->faults.back().fault.ioctl = IOCTL_USB_GET_ROOT_HUB_NAME;
    sim::DeviceNodePlan shut = UsbControllerNode("PCI\\VEN_FACE&DEV_0A07\\3&1&0&B8", 4, "0003");
    shut.data.usbController->faults.push_back({sim::Fault{"open"}, 0});
    b.TreeNode(noRoot).TreeNode(shut);
    UseMachine(b);
    UsbDevice usb;
    const std::vector<_HC>& controllers = *usb.EnumerateControllers();
    ASSERT_EQ(controllers.size(), 3u);
    EXPECT_EQ(controllers[2].Path, "\\\\.\\HCD3");
    EXPECT_TRUE(controllers[2].RootHub.empty());

    sim::MachineBuilder ports = UsbMachine();
    sim::DeviceNodePlan root = UsbHubNode(kRoot0, kHc0, 4);
    sim::Fault connection{"ioctl"};
    connection.ioctl = IOCTL_USB_GET_NODE_CONNECTION_INFORMATION;
    root.data.usbHub->faults.push_back({connection, 1});
    sim::MachineBuilder small;
    small.TreeNode(UsbControllerNode(kHc0, 0, "0000"))
        .TreeNode(root)
        .TreeNode(UsbDeviceNode("USB\\VID_FE5A&PID_1A01\\SER2", kRoot0, 2, "0010"));
    UseMachine(small);
    UsbDevice faulty;
    const _USBDEVICE& hub = faulty.EnumerateControllers()->at(0).RootHub.at(0);
    ASSERT_EQ(hub.Children.size(), 3u);   // port 1 could not be read
    EXPECT_EQ(hub.Children[0].Label, "[Port2] DeviceConnected :  USB Mass Storage Device");
}

// Malformed descriptors as devices send them: a configuration holding a descriptor of length 0
// (the walk ends), string descriptors of odd length, of the wrong type or of length 0 (refused).
TEST_F(DiscoveryTest, UsbMalformedDescriptors) {
    sim::DeviceNodePlan zero = UsbDeviceNode("USB\\VID_0001&PID_0005\\7&1", kRoot0, 1, "0010", "other", "Zero");
    zero.data.usbDevice->manufacturer.clear();
    zero.data.usbDevice->product.clear();
    zero.data.usbDevice->serial.clear();
    zero.data.usbDevice->configuration = {9, 2, 27, 0, 1, 1, 0, 0x80, 50, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                          9, 4, 0, 0, 0, 0xFF, 0, 0, 7};
    sim::DeviceNodePlan strings = UsbDeviceNode("USB\\VID_0001&PID_0006\\7&2", kRoot0, 2, "0011", "other", "Strings");
    strings.data.usbDevice->strings = {{1, "", std::vector<uint8_t>{5, 3, 'A', 0, 'B'}},
                                       {2, "", std::vector<uint8_t>{4, 2, 'A', 0}},
                                       {3, "", std::vector<uint8_t>{0, 3}}};
    sim::DeviceNodePlan shortConfiguration =
        UsbDeviceNode("USB\\VID_0001&PID_0007\\7&3", kRoot0, 3, "0012", "other", "Short");
    shortConfiguration.data.usbDevice->configuration = {9, 2, 40, 0, 1, 1, 0, 0x80, 50};
    sim::MachineBuilder b;
    b.TreeNode(UsbControllerNode(kHc0, 0, "0000"))
        .TreeNode(UsbHubNode(kRoot0, kHc0, 4))
        .TreeNode(zero)
        .TreeNode(strings)
        .TreeNode(shortConfiguration);
    UseMachine(b);
    UsbDevice usb;
    const _USBDEVICE& hub = usb.EnumerateControllers()->at(0).RootHub.at(0);
    ASSERT_EQ(hub.Children.size(), 4u);
    ASSERT_TRUE(hub.Children[0].ConfigDescriptor);
    EXPECT_FALSE(hub.Children[0].StringDescriptors);   // no index before the walk ended
    ASSERT_TRUE(hub.Children[1].StringDescriptors);
    EXPECT_EQ(hub.Children[1].StringDescriptors->Next, nullptr);   // only the language list
    EXPECT_FALSE(hub.Children[2].ConfigDescriptor);    // announces 40 bytes, sends 9
}

TEST(UsbDescriptorWalk, StringIndexesOfConfigurations) {
    USB_DEVICE_DESCRIPTOR device;
    std::memset(&device, 0, sizeof device);
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        bool found;
    } cases[] = {
        {"configuration name", {9, 2, 9, 0, 1, 1, 3, 0x80, 50}, true},
        {"interface name", {9, 2, 18, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 0, 0, 0, 0, 5}, true},
        {"12-byte interface", {9, 2, 21, 0, 1, 1, 0, 0x80, 50, 12, 4, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, true},
        {"no names", {9, 2, 18, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 0, 0, 0, 0, 0}, false},
        {"configuration of 8 bytes ends the walk", {8, 2, 8, 0, 1, 1, 3, 0x80, 9, 4, 0, 0, 0, 0, 0, 0, 5}, false},
        {"length 0 ends the walk", {9, 2, 21, 0, 1, 1, 0, 0x80, 50, 0, 4, 0, 9, 4, 0, 0, 0, 0, 0, 0, 5}, false},
        {"length 1 ends the walk", {9, 2, 21, 0, 1, 1, 0, 0x80, 50, 1, 4, 0, 9, 4, 0, 0, 0, 0, 0, 0, 5}, false},
        {"a descriptor past the data", {9, 2, 12, 0, 1, 1, 0, 0x80, 50, 9, 4, 5}, false},
        {"other descriptors skipped", {9, 2, 25, 0, 1, 1, 0, 0x80, 50, 7, 5, 0x81, 2, 0, 2, 0, 9, 4, 0, 0, 0, 0, 0, 0, 2},
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsbDevice::HasStringIndexes(device, c.data.data(), static_cast<uint32_t>(c.data.size())), c.found)
            << c.what;
    }
    device.iSerialNumber = 3;
    EXPECT_TRUE(UsbDevice::HasStringIndexes(device, nullptr, 0));
    const uint8_t le[] = {0x34, 0x12, 0x56};
    EXPECT_EQ(UsbDevice::ReadLe16(le), 0x1234);
    EXPECT_EQ(UsbDevice::ReadLe16(le, 3), 0);
}

}  // namespace
