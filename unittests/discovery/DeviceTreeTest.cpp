// The enumerator's device tree: property rendering by type, failure texts, names, nodes without a
// class GUID, disk detection (trimmed and upper-cased class and service) and the order in which
// disks are handed over.
#include <algorithm>

#include "DiscoveryFixture.h"

namespace {

using namespace discovery_test;

const char* const kHdc = "PCI\\VEN_FACE&DEV_0001\\3&1&0&F8";
const char* const kInner = "PCIIDE\\IDECHANNEL\\4&1&0&0";
const char* const kOther = "PCI\\VEN_FACE&DEV_0002\\3&1&0&F0";

const _DEVICE_NODE* Find(const _DEVICE_NODE& node, const std::string& instanceId) {
    if (!node.Properties.empty() && node.Properties[0].Value == instanceId) return &node;
    for (const _DEVICE_NODE& child : node.Children) {
        if (const _DEVICE_NODE* found = Find(child, instanceId)) return found;
    }
    return nullptr;
}

TEST_F(DiscoveryTest, PropertiesRenderedByType) {
    using namespace sim;
    DeviceNodePlan c = Controller(kHdc, "hdc", "pciide");
    auto& p = c.data.properties;
    p[devprop::kUiNumber] = PropertyNumber(2);
    p[devprop::kHardwareId] = PropertyList({"a", "bb", "ccc"});
    p[devprop::kCompatibleIds] = PropertyList({});
    p[devprop::kFriendlyName] = PropertyText(std::string(1500, 'x'));   // too large: the description names it
    p[devprop::kLocationInformation] = DevProperty{1, std::vector<uint8_t>(1024, 'L')};   // fills the buffer, no zero
    p[devprop::kAddress] = DevProperty{4, {0x34, 0x12}};   // a two-byte number
    DeviceNodePlan noName = Node("ROOT\\NONAME\\0000");
    noName.data.deviceIdError = CR_REGISTRY_ERROR;
    noName.data.statusError = CR_NO_SUCH_DEVNODE;
    UseMachine(MachineBuilder().ComputerName("BENCH-07").TreeNode(c).TreeNode(noName));

    DiskEnumerator& e = Enumerator();
    e.BuildDeviceTree();
    EXPECT_EQ(e.RootNode.Name, "BENCH-07");
    EXPECT_EQ(e.RootNode.Properties.size(), 25u);
    ASSERT_EQ(e.RootNode.Children.size(), 2u);

    const _DEVICE_NODE& node = e.RootNode.Children[0];
    ASSERT_EQ(node.Properties.size(), 25u);
    const struct {
        int position;
        const char* label;
        std::string value;
        uint8_t valid;
    } expected[] = {
        {0, "Device Instance: ", kHdc, 1},
        {1, "Status: ", "0x0180200a", 1},
        {2, "Problem: ", "0x00000000", 1},
        {3, "Service: ", "pciide", 1},
        {7, "Class: ", "hdc", 1},
        {8, "Hardware IDs: ", "a,bb,ccc", 1},
        {9, "Compatible IDs: ", "", 1},
        {11, "Location: ", std::string(1024, 'L'), 1},
        {13, "Enumerator name: ", "PCI", 1},
        {14, "Description: ", "hdc controller", 1},
        {15, "Friendly name: ", "", 0},
        {18, "UI number: ", "0x00000002", 1},
        {20, "Lower filters: ", "", 0},
        {24, "Device Address: ", "0x00001234", 1},
    };
    for (const auto& x : expected) {
        EXPECT_EQ(node.Properties[x.position].Name, x.label);
        EXPECT_EQ(node.Properties[x.position].Value, x.value) << x.label;
        EXPECT_EQ(node.Properties[x.position].Valid, x.valid) << x.label;
    }
    EXPECT_EQ(node.Name, "hdc controller");   // the friendly name is too large, the description is not
    EXPECT_NE(node.ClassImageIndex, -1);

    // A node without class GUID: the basic list, no image; its name falls back to "Unknown Device".
    const _DEVICE_NODE& bare = e.RootNode.Children[1];
    ASSERT_EQ(bare.Properties.size(), 25u);
    EXPECT_EQ(bare.Properties[0].Value, "Fail to retrieve Device ID");
    EXPECT_EQ(bare.Properties[1].Value, "Fail to retrieve Device Status");
    EXPECT_EQ(bare.Properties[2].Value, "Fail to retrieve Device Problem");
    EXPECT_EQ(std::count_if(bare.Properties.begin(), bare.Properties.end(),
                            [](const _DEVICE_PROPERTIES& x) { return x.Value == " " && x.Valid == 0; }),
              22);
    EXPECT_EQ(bare.Properties[3].Name, "Service: ");
    EXPECT_EQ(bare.ClassImageIndex, -1);
    EXPECT_EQ(bare.Name, "Unknown Device");
}

// Raw GUID bytes are taken up to their first zero byte: a GUID whose bytes hold no zero early
// reads as that text, with Valid 0.
TEST_F(DiscoveryTest, RawPropertyBytesUpToTheirFirstZero) {
    sim::DeviceNodePlan c = Controller(kHdc, "hdc", "pciide");
    c.data.properties[sim::devprop::kBusTypeGuid] = sim::DevProperty{3, {'A', 'B', 'C', 0, 'D'}};
    UseMachine(sim::MachineBuilder().TreeNode(c));
    Enumerator().BuildDeviceTree();
    const _DEVICE_PROPERTIES& guid = Enumerator().RootNode.Children.at(0).Properties[21];
    EXPECT_EQ(guid.Value, "ABC");
    EXPECT_EQ(guid.Valid, 0);
}

// hdc controller: disk 0, an inner channel with disk 1, a CD-ROM, disk 2 (class and service in
// odd case and with blanks); another controller with disk 3 (service sffdisk). Every disk has the
// same SCSI address, so the drive list keeps the order in which the walk handed them over.
TEST_F(DiscoveryTest, DisksAreHandedOverDepthFirstInOrder) {
    using namespace sim;
    DeviceNodePlan cdrom = Node("IDE\\CdRomX\\5&1&0&1.0.0", kHdc);
    SetText(cdrom, devprop::kClass, "CDROM");
    SetText(cdrom, devprop::kClassGuid, guids::kCdromClass);
    SetText(cdrom, devprop::kService, "cdrom");
    DeviceNodePlan odd = DiskNode("IDE\\DiskTwo\\5&1&0&2.0.0", kHdc, 2, "Disk Two");
    SetText(odd, devprop::kClass, "  dIsKdRiVe ");
    SetText(odd, devprop::kService, " disk ");
    DeviceNodePlan sff = DiskNode("SD\\DiskThree\\5&1&0&3", kOther, 3, "Disk Three");
    SetText(sff, devprop::kService, "sffdisk");

    MachineBuilder builder;
    DiskHardwarePlan sameAddress;
    sameAddress.scsiAddress = ScsiAddressPlan{8, 0, 0, 0, 0};
    for (int disk = 0; disk < 4; ++disk) builder.Disk(disk, BusType::Sata, PlainSsd()).DiskHardware(disk, sameAddress);
    builder.Volume('C', 0)
        .TreeNode(Controller(kHdc, "hdc", "pciide"))
        .TreeNode(DiskNode("IDE\\DiskZero\\5&1&0&0.0.0", kHdc, 0, "Disk Zero"))
        .TreeNode(Controller(kInner, "hdc", "atapi", kHdc))
        .TreeNode(DiskNode("IDE\\DiskOne\\5&1&0&0.1.0", kInner, 1, "Disk One"))
        .TreeNode(cdrom)
        .TreeNode(odd)
        .TreeNode(Controller(kOther, "hdc", "sdbus"))
        .TreeNode(sff);
    UseMachine(builder);

    const std::vector<_HARD_DRIVE> drives = Scan();
    std::vector<std::string> order;
    for (const _HARD_DRIVE& d : drives) order.push_back(d.FriendlyName);
    EXPECT_EQ(order, (std::vector<std::string>{"Disk One", "Disk Zero", "Disk Two", "Disk Three"}));

    // The tree keeps every node, the CD-ROM included, with its parents' handles.
    const _DEVICE_NODE* inner = Find(Enumerator().RootNode, kInner);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Children.size(), 1u);
    const _DEVICE_NODE* hdc = Find(Enumerator().RootNode, kHdc);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(hdc->Children.size(), 4u);
    EXPECT_EQ(inner->ParentDevInst, hdc->DevInst);
}

TEST_F(DiscoveryTest, NoConnectionOrNoDiskIsAnEmptySuccessfulScan) {
    EXPECT_TRUE(Scan().empty());   // a machine without any disk

    sim::DeviceTreePlan refused;
    refused.connectError = CR_ACCESS_DENIED;
    sim::MachineBuilder builder;
    builder.Disk(0, sim::BusType::Sata, PlainSsd()).Volume('C', 0).Tree(refused);
    UseMachine(builder);
    std::vector<_HARD_DRIVE> drives(3);
    Enumerator().ListAllDrives();
    EXPECT_TRUE(Enumerator().EnumerateDrives(drives));
    EXPECT_TRUE(drives.empty());
    EXPECT_TRUE(Enumerator().RootNode.Children.empty());
}

}  // namespace
