// The device tree of the simulated machine: the description's "deviceTree", "system", "storage"
// and "scsiAddress" sections with their errors, the tree generated for machines whose
// description gives none, the embedded default's tree, and hot plug.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "platform/sim/Clock.h"
#include "platform/sim/DeviceTree.h"
#include "platform/sim/HotPlug.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"

using namespace sim;

namespace {

// Copies the property's bytes up to the first zero byte, or all of them if there is none. A stored
// text with its terminating zero then compares equal to a plain string, and a multi-string yields
// only its first entry.
std::string Text(const DevProperty& p) { return std::string(p.data.begin(), std::find(p.data.begin(), p.data.end(), 0)); }

// Resolves the ID to a handle with Locate, then fetches the node. The test below passes
// "pci\\ven_1\\a" for a node described as "PCI\\VEN_1\\A" and expects it found, so Locate ignores
// case.
std::shared_ptr<const DevNode> NodeById(Machine& m, const std::string& id) {
    DeviceTree& tree = TreeOf(m);
    return tree.Node(tree.Locate(id));
}

// A description around a device tree and two disks.
std::string WithTree(const std::string& tree, const std::string& extra = "") {
    // Disk 0 is on the default bus and disk 1 on USB, each with 2048 sectors, and volume C sits on
    // disk 0. Trees may refer to disks 0 and 1 and to volume C. Extra text goes just before the
    // closing brace, so it must begin with a comma to add a key.
    return R"({ "disks": [ { "number": 0, "drive": { "sectors": 2048 } }, { "number": 1, "bus": "USB", "drive": { "sectors": 2048 } } ],
               "volumes": [ { "letter": "C", "disk": 0 } ], "deviceTree": )" +
           tree + extra + "}";
}

// One of each form a property can take: string, number, string array, GUID string, typed bytes,
// null and empty array. It also has three resource kinds (the memory one with a readError), a disk
// with a statusError, and a USB controller, hub, bridge and stick. The last node reuses the disk's
// ID through "repeatsId".
const char* const kSmallTree = R"({
  "nodes": [
    { "instanceId": "PCI\\VEN_1\\A", "properties": { "Service": "msahci", "UiNumber": 2, "HardwareId": ["a", "b", "c"],
      "BusTypeGuid": "{c8ebdfb0-b510-11d0-80e5-00a0c92542e3}", "Security": { "type": "REG_BINARY", "bytes": [1, 2] },
      "Mfg": { "type": "REG_SZ", "bytes": [65, 66] }, "EnumeratorName": null, "CompatibleIds": [] },
      "resources": [ { "type": "io", "base": "0x1F0", "end": "0x1F7" }, { "type": "irq", "number": 14 },
                     { "type": "memory", "base": "0xF000", "end": "0xF7FF", "readError": 19 } ] },
    { "instanceId": "IDE\\DISK\\0", "parent": "PCI\\VEN_1\\A", "disk": 0, "statusError": "0x0D" },
    { "instanceId": "USB\\HC\\0", "usbController": { "number": 3 } },
    { "instanceId": "USB\\ROOT\\0", "parent": "USB\\HC\\0", "usbHub": { "ports": 4, "portStates": [ { "port": 4, "status": 5 } ],
      "faults": [ { "kind": "ioctl", "ioctl": "0x22040C", "port": 2, "remaining": 1 } ] } },
    { "instanceId": "USB\\VID_1\\S", "parent": "USB\\ROOT\\0", "partOfDisk": 1, "usbDevice": { "port": 2, "speed": "full" } },
    { "instanceId": "USBSTOR\\DISK\\S", "parent": "USB\\VID_1\\S", "disk": 1 },
    { "instanceId": "IDE\\DISK\\0", "parent": "PCI\\VEN_1\\A", "repeatsId": true }
  ],
  "classImages": { "{4d36e967-e325-11ce-bfc1-08002be10318}": 9 },
  "connectError": "0x31"
})";

}  // namespace

TEST(DeviceTreeDescription, ReadsNodesPropertiesResourcesAndUsb) {
    auto m = Machine::FromJson(WithTree(kSmallTree));
    DeviceTree& tree = TreeOf(*m);
    EXPECT_EQ(tree.NodeCount(), 8u);   // the root and seven nodes
    EXPECT_EQ(tree.ConnectError(), 0x31u);
    // The description gives this GUID in lower case, so class image lookup ignores case.
    EXPECT_EQ(tree.ClassImage("{4D36E967-E325-11CE-BFC1-08002BE10318}"), 9);
    EXPECT_FALSE(tree.ClassImage(guids::kUsbClass).has_value());   // the description's list replaces the defaults

    const auto controller = NodeById(*m, "pci\\ven_1\\a");
    ASSERT_TRUE(controller);
    const auto& p = controller->data.properties;
    // The type codes are compared as raw numbers. Plain strings and GUID strings get different
    // codes.
    EXPECT_EQ(p.at(devprop::kService).type, 1u);
    EXPECT_EQ(Text(p.at(devprop::kService)), "msahci");
    // The number 2 is stored as four bytes, low byte first.
    EXPECT_EQ(p.at(devprop::kUiNumber).data, (std::vector<uint8_t>{2, 0, 0, 0}));
    // Each array entry is followed by a zero, and one more zero ends the list: "a","b","c" gives
    // 3×2+1 = 7 bytes. An empty array is just the final zero.
    EXPECT_EQ(p.at(devprop::kHardwareId).data, (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0}));
    EXPECT_EQ(p.at(devprop::kCompatibleIds).data, (std::vector<uint8_t>{0}));
    EXPECT_EQ(p.at(devprop::kBusTypeGuid).type, 3u);
    EXPECT_EQ(p.at(devprop::kBusTypeGuid).data.size(), 16u);
    // The first group of the GUID text, c8ebdfb0, is stored low byte first, so its last pair, B0,
    // comes first.
    EXPECT_EQ(p.at(devprop::kBusTypeGuid).data[0], 0xB0);   // Data1 little-endian
    EXPECT_EQ(p.at(devprop::kMfg).data, (std::vector<uint8_t>{'A', 'B'}));   // a text without its zero
    // A null value does more than omit the property: it also stops the derivation shown for the
    // disk node below, where no EnumeratorName was given.
    EXPECT_EQ(p.count(devprop::kEnumeratorName), 0u);                         // made absent
    // A "resources" list makes the allocated list present, in the description's order. Without any
    // boot list, boot stays empty.
    ASSERT_TRUE(controller->data.allocated.has_value());
    ASSERT_EQ(controller->data.allocated->size(), 3u);
    // Bounds may be given as hex strings: "0x1F7" becomes 0x1F7.
    EXPECT_EQ((*controller->data.allocated)[0].end, 0x1F7u);
    // An irq resource keeps its "number" (14) in base.
    EXPECT_EQ((*controller->data.allocated)[1].base, 14u);
    // A memory resource gets these flags without the description naming any.
    EXPECT_EQ((*controller->data.allocated)[2].flags, kMemoryFlags32);
    EXPECT_EQ((*controller->data.allocated)[2].readError, 19u);
    EXPECT_FALSE(controller->data.boot.has_value());
    ASSERT_EQ(controller->children.size(), 2u);   // the disk and the node that repeats its ID

    // An exact-case ID for the first of the two nodes named "IDE\\DISK\\0"; the repeated one hangs
    // beside it under the controller.
    const auto disk = NodeById(*m, "IDE\\DISK\\0");
    EXPECT_EQ(Text(disk->data.properties.at(devprop::kEnumeratorName)), "IDE");   // derived from the ID
    // statusError "0x0D" is read from its hex string.
    EXPECT_EQ(disk->data.statusError, 0x0Du);
    // A node with "disk" gets one interface. Its name is the instance ID with each backslash
    // turned to '#', then '#' and a GUID in braces.
    ASSERT_EQ(tree.Interfaces(disk->handle).size(), 1u);
    EXPECT_EQ(tree.Interfaces(disk->handle)[0].name, "IDE#DISK#0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");

    // The controller is found by the number in its usbController section, not by instance ID. A
    // zero handle means none was found.
    const uint32_t hc = tree.FindUsbController(3);
    ASSERT_NE(hc, 0u);
    // The root hub is the only child the tree gives the controller.
    const auto hub = tree.Node(tree.Node(hc)->children.at(0));
    EXPECT_EQ(hub->data.usbHub->ports, 4);
    EXPECT_EQ(tree.Node(tree.UsbPortDevice(hub->handle, 2))->data.instanceId, "USB\\VID_1\\S");
    // An empty port reads as the zero handle. Only port 2 has a device.
    EXPECT_EQ(tree.UsbPortDevice(hub->handle, 1), 0u);
    ASSERT_NE(hub->usbFaults, nullptr);
    // Faults are kept per port: the one described for port 2 is found, and port 1 has none.
    EXPECT_NE(hub->usbFaults->Of(2), nullptr);
    EXPECT_EQ(hub->usbFaults->Of(1), nullptr);
    // A lower-case ID with an upper-case GUID still finds the hub's interface, so this lookup
    // ignores case in both parts.
    EXPECT_EQ(tree.FindInterface("usb#root#0#{F18A0E88-C30C-11D0-8815-00A0C906BED8}")->node, hub->handle);
}

// Each bad description must be refused with a DescriptionError. Its Place is the dotted path, with
// array indices, to the offending value.
TEST(DeviceTreeDescription, ErrorsNameThePlace) {
    struct Case {
        std::string tree;
        const char* place;
        // Only a fragment of the message; the full text may say more.
        const char* what;
    } cases[] = {
        {R"({ "nodes": [ { "instanceId": "A\\1", "properties": { "Colour": "red" } } ] })", "deviceTree.nodes[0].properties.Colour",
         "unknown property"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "properties": { "UiNumber": "two" } } ] })",
         "deviceTree.nodes[0].properties.UiNumber", "expected a number"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "parent": "B\\1" } ] })", "deviceTree.nodes[0].parent", "no node"},
        {R"({ "nodes": [ { "instanceId": "A\\1" }, { "instanceId": "a\\1" } ] })", "deviceTree.nodes[1].instanceId",
         "used twice"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "repeatsId": true } ] })", "deviceTree.nodes[0].repeatsId", "no earlier"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "disk": 7 } ] })", "deviceTree.nodes[0].disk", "no disk 7"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "volume": "Q" } ] })", "deviceTree.nodes[0].volume", "no volume Q"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "usbDevice": { "port": 1 } } ] })", "deviceTree.nodes[0].usbDevice",
         "no USB hub"},
        {R"({ "nodes": [ { "instanceId": "H\\1", "usbHub": { "ports": 2 } },
                         { "instanceId": "D\\1", "parent": "H\\1", "usbDevice": { "port": 3 } } ] })",
         "deviceTree.nodes[1].usbDevice.port", "no port"},
        {R"({ "nodes": [ { "instanceId": "H\\1", "usbHub": { "ports": 2 } },
                         { "instanceId": "D\\1", "parent": "H\\1", "usbDevice": { "port": 1 } },
                         { "instanceId": "D\\2", "parent": "H\\1", "usbDevice": { "port": 1 } } ] })",
         "deviceTree.nodes[2].usbDevice.port", "already has a device"},
        {R"({ "nodes": [ { "instanceId": "C\\1", "usbController": { "number": 1 } },
                         { "instanceId": "C\\2", "usbController": { "number": 1 } } ] })",
         "deviceTree.nodes[1].usbController.number", "described twice"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "resources": [ { "type": "io", "base": 16, "end": 8 } ] } ] })",
         "deviceTree.nodes[0].resources[0].end", "lies before base"},
        {R"({ "nodes": [ { "instanceId": "A\\1", "resources": [ { "type": "irq", "base": 1 } ] } ] })",
         "deviceTree.nodes[0].resources[0]", "takes \"number\""},
        {R"({ "nodes": [ { "instanceId": "H\\1", "usbHub": { "faults": [ { "kind": "timeout" } ] } } ] })",
         "deviceTree.nodes[0].usbHub.faults[0].kind", "\"open\" or \"ioctl\""},
        {R"({ "nodes": [ { "properties": {} } ] })", "deviceTree.nodes[0].instanceId", "missing"},
        {R"({ "classImages": { "disk": 1 } })", "deviceTree.classImages[\"disk\"]", "class GUID"},
        // A hub whose name leads the USB walk back to a hub above it: a repeated instance ID,
        // or one spelt with "/" that names the same hub.
        {R"({ "nodes": [ { "instanceId": "PCI\\HC", "usbController": { "number": 0 } },
                         { "instanceId": "USB\\ROOT\\0", "parent": "PCI\\HC", "usbHub": { "ports": 2 } },
                         { "instanceId": "USB\\HUB\\1", "parent": "USB\\ROOT\\0", "usbHub": { "ports": 2 },
                           "usbDevice": { "port": 1 } },
                         { "instanceId": "USB\\ROOT\\0", "repeatsId": true, "parent": "USB\\HUB\\1",
                           "usbHub": { "ports": 2 }, "usbDevice": { "port": 2 } } ] })",
         "deviceTree.nodes[3].instanceId", "leads back to the hub \"USB\\ROOT\\0\""},
        {R"({ "nodes": [ { "instanceId": "PCI\\HC", "usbController": { "number": 0 } },
                         { "instanceId": "USB\\ROOT\\0", "parent": "PCI\\HC", "usbHub": { "ports": 2 } },
                         { "instanceId": "USB\\HUB\\1", "parent": "USB\\ROOT\\0", "usbHub": { "ports": 2 },
                           "usbDevice": { "port": 1 } },
                         { "instanceId": "usb/hub/1", "parent": "USB\\HUB\\1", "usbHub": { "ports": 2 },
                           "usbDevice": { "port": 1 } } ] })",
         "deviceTree.nodes[3].instanceId", "a USB tree cannot loop"},
    };
    // Any other exception type escapes this loop and fails the whole test.
    for (const Case& c : cases) {
        try {
            Machine::FromJson(WithTree(c.tree));
            ADD_FAILURE() << "accepted: " << c.tree;
        } catch (const DescriptionError& e) {
            // The place must match exactly, while the message only has to contain the fragment.
            EXPECT_EQ(e.Place(), c.place) << c.tree;
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
    }
    // The disk and system sections.
    const struct {
        const char* json;
        // These cases only check the place, since their messages are not pinned.
        const char* place;
    } others[] = {
        {R"({ "disks": [ { "number": 0, "storage": { "vendor": 7 } } ] })", "disks[0].storage.vendor"},
        {R"({ "disks": [ { "number": 0, "scsiAddress": { "port": 256 } } ] })", "disks[0].scsiAddress.port"},
        {R"({ "disks": [ { "number": 0, "arrivesAtMs": 50, "leavesAtMs": 50 } ] })", "disks[0].leavesAtMs"},
        {R"({ "system": { "metrics": { "SM_UNHEARD_OF": 1 } } })", "system.metrics[\"SM_UNHEARD_OF\"]"},
        {R"({ "system": { "fileVersions": [ { "path": "C:\\x.exe", "version": "5.1" } ] } })",
         "system.fileVersions[0].version"},
    };
    // Each of these is a complete description, not wrapped in WithTree, so errors outside
    // deviceTree are reached.
    for (const auto& o : others) {
        try {
            Machine::FromJson(o.json);
            ADD_FAILURE() << "accepted: " << o.json;
        } catch (const DescriptionError& e) {
            EXPECT_EQ(e.Place(), o.place) << o.json;
        }
    }
}

TEST(DeviceTreeDescription, StorageFactsAreDerivedUnlessGiven) {
    auto m = Machine::FromJson(R"({ "disks": [
        { "number": 0, "drive": { "model": "ACME FAST 1", "serial": "S0", "firmware": "FW000123" } },
        { "number": 1, "bus": "USB", "drive": { "model": "ACME STICK 2", "serial": "S1", "firmware": "FW000456" } },
        { "number": 2, "bus": "RAID", "storage": { "busType": 17, "removableMedia": true, "vendor": null, "serial": "XYZ",
          "rawProperties": [1, 2, 3] }, "scsiAddress": { "length": 0, "port": 4, "path": 1, "target": 2, "lun": 3 } } ] })");
    DeviceTree& tree = TreeOf(*m);
    // Storage returns an optional, empty for a disk number with no storage facts (see the last
    // check).
    const StorageFacts sata = *tree.Storage(0), usb = *tree.Storage(1), raid = *tree.Storage(2);
    // Without a storage section, everything is derived. The SATA disk gets no vendor, product is
    // the model and revision the firmware, unchanged.
    EXPECT_EQ(sata.busType, 0x0B);
    EXPECT_FALSE(sata.vendor.has_value());
    EXPECT_EQ(sata.product, "ACME FAST 1");
    EXPECT_EQ(sata.revision, "FW000123");
    EXPECT_EQ(sata.serial, "S0");
    EXPECT_EQ(usb.busType, 0x07);
    // For the USB disk the model is split at its first space. The first word, four letters, is
    // padded with spaces to eight characters. The rest, "STICK 2", is padded to sixteen.
    EXPECT_EQ(usb.vendor, "ACME    ");
    EXPECT_EQ(usb.product, "STICK 2         ");
    // Revision is the firmware's last four characters: "FW000456" gives "0456".
    EXPECT_EQ(usb.revision, "0456");
    // Values given in the storage section are used as written. A null vendor leaves the vendor
    // absent, and a scsiAddress length of 0 is kept rather than recomputed.
    EXPECT_EQ(raid.busType, 17);
    EXPECT_TRUE(raid.removableMedia);
    EXPECT_FALSE(raid.vendor.has_value());
    EXPECT_EQ(raid.serial, "XYZ");
    EXPECT_EQ(raid.rawProperties, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(raid.scsiAddress.length, 0u);
    EXPECT_EQ(raid.scsiAddress.lun, 3);
    // No disk 3 was described, so it has no facts.
    EXPECT_FALSE(tree.Storage(3).has_value());
}

// A builder machine gets a generated tree: one controller per kind of bus, a node per disk
// under it with the disk interface, a bridge per USB disk, a volume node per volume on a disk.
TEST(GeneratedDeviceTree, ControllersDisksBridgesAndVolumes) {
    DriveConfig cfg;
    cfg.sectors = 4096;
    cfg.model = "ACME DISK 9";
    // Six disks on four kinds of bus: SATA at 0 and 5, IDE at 1 and 2, USB at 3, SAS at 4. Only C
    // and F get volumes.
    auto m = MachineBuilder()
                 .Disk(0, BusType::Sata, cfg)
                 .Disk(1, BusType::Ide, cfg)
                 .Disk(2, BusType::Ide, cfg)
                 .Disk(3, BusType::Usb, cfg)
                 .Disk(4, BusType::Sas, cfg)
                 .Disk(5, BusType::Sata, cfg)
                 .Volume('C', 0)
                 .Volume('F', 3)
                 .Build();
    DeviceTree& tree = TreeOf(*m);
    std::map<int, std::shared_ptr<const DevNode>> disks;
    // Preorder visits every handle. A node with disk >= 0 is the node of that disk.
    for (uint32_t h : tree.Preorder()) {
        const auto n = tree.Node(h);
        if (n->data.disk >= 0) disks[n->data.disk] = n;
    }
    ASSERT_EQ(disks.size(), 6u);
    // The service of the node directly above a disk names its channel or bridge.
    auto parentService = [&](int disk) { return Text(tree.Node(disks[disk]->parent)->data.properties.at(devprop::kService)); };
    EXPECT_EQ(parentService(0), "atapi");
    // A SATA disk sits under an atapi channel, which sits under the msahci controller.
    EXPECT_EQ(Text(tree.Node(tree.Node(disks[0]->parent)->parent)->data.properties.at(devprop::kService)), "msahci");
    EXPECT_EQ(parentService(1), "atapi");
    EXPECT_EQ(parentService(3), "USBSTOR");
    EXPECT_EQ(parentService(4), "sashba");
    // Whatever the bus, each disk node has the same class and service, and its first interface is
    // the disk interface.
    for (const auto& [number, node] : disks) {
        EXPECT_EQ(Text(node->data.properties.at(devprop::kClass)), "DiskDrive") << number;
        EXPECT_EQ(Text(node->data.properties.at(devprop::kService)), "disk") << number;
        EXPECT_EQ(tree.Interfaces(node->handle).at(0).guid, guids::kDiskInterface) << number;
    }
    // The SATA disk's generated ID still begins with "IDE\\Disk", matching its atapi channel.
    EXPECT_EQ(disks[0]->data.instanceId.substr(0, 8), "IDE\\Disk");
    // The friendly name is the model followed by " USB Device".
    EXPECT_EQ(Text(disks[3]->data.properties.at(devprop::kFriendlyName)), "ACME DISK 9 USB Device");
    // Both IDE disks share the primary channel, master and slave, on one SCSI port.
    EXPECT_EQ(disks[1]->parent, disks[2]->parent);
    const StorageFacts ide1 = *tree.Storage(1), ide2 = *tree.Storage(2);
    // Targets follow the order of the builder's calls: disk 1 is master (0) and disk 2 slave (1).
    EXPECT_EQ(ide1.scsiAddress.port, ide2.scsiAddress.port);
    EXPECT_EQ(ide1.scsiAddress.target, 0);
    EXPECT_EQ(ide2.scsiAddress.target, 1);
    // The SATA disks have a channel each and SCSI ports of their own.
    EXPECT_NE(disks[0]->parent, disks[5]->parent);
    EXPECT_NE(tree.Storage(0)->scsiAddress.port, tree.Storage(5)->scsiAddress.port);
    // The USB disk's bridge sits on port 1 of a root hub below host controller 0.
    const auto bridge = tree.Node(disks[3]->parent);
    // The bridge, not the disk, takes the USB port. partOfDisk ties it back to disk 3.
    ASSERT_TRUE(bridge->data.usbDevice.has_value());
    EXPECT_EQ(bridge->data.usbDevice->port, 1);
    EXPECT_EQ(bridge->data.partOfDisk, 3);
    // Bridge, then root hub, then host controller 0.
    EXPECT_EQ(tree.Node(tree.Node(bridge->parent)->parent)->handle, tree.FindUsbController(0));
    // Volume nodes for C: and F:.
    int volumes = 0;
    // A non-zero volume marks a volume node. There are exactly two, one each for C and F.
    for (uint32_t h : tree.Preorder()) volumes += tree.Node(h)->data.volume != 0 ? 1 : 0;
    EXPECT_EQ(volumes, 2);
}

// The embedded default machine has three disks. Disk 1 is behind a USB bridge on port 2, and there
// are controllers 0 and 1.
TEST(DefaultMachineTree, HasItsControllersDisksAndUsbBridge) {
    auto m = Machine::Default();
    DeviceTree& tree = TreeOf(*m);
    std::map<int, uint32_t> disks;
    for (uint32_t h : tree.Preorder())
        if (tree.Node(h)->data.disk >= 0) disks[tree.Node(h)->data.disk] = h;
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(Text(tree.Node(disks[1])->data.properties.at(devprop::kFriendlyName)), "KORVANE KS2 120GB USB Device");
    const auto bridge = tree.Node(tree.Node(disks[1])->parent);
    EXPECT_EQ(Text(bridge->data.properties.at(devprop::kService)), "USBSTOR");
    EXPECT_EQ(bridge->data.usbDevice->port, 2);
    EXPECT_NE(tree.FindUsbController(0), 0u);
    EXPECT_NE(tree.FindUsbController(1), 0u);
    EXPECT_EQ(tree.Storage(0)->scsiAddress.port, 0);
    // Disks 0 and 2 are on different SCSI ports, 0 and 1.
    EXPECT_EQ(tree.Storage(2)->scsiAddress.port, 1);
    EXPECT_EQ(tree.Storage(1)->busType, 0x07);
    // A USB disk still reports fixed media here; removableMedia is not derived from the bus.
    EXPECT_FALSE(tree.Storage(1)->removableMedia);
    EXPECT_EQ(tree.Storage(0)->busType, 0x0B);
}

// ---- hot plug ----

class HotPlugTest : public ::testing::Test {
protected:
    // Every test in the fixture runs under a virtual clock installed for the fixture's life. The
    // Sleep calls below therefore move time at once, and timed arrivals are reached without
    // waiting.
    ScopedVirtualClock clock_;
};

TEST_F(HotPlugTest, PlugAndUnplugAUsbDiskWithItsVolume) {
    auto m = Machine::Default();
    std::vector<DeviceChange> heard;
    // The listener gets one DeviceChange per plug or unplug. It is checked after each step.
    AddDeviceChangeListener(*m, [&](const DeviceChange& c) { heard.push_back(c); });
    DriveConfig stick;
    stick.model = "ACME STICK 64";
    stick.serial = "ST64";
    stick.sectors = 1 << 20;
    const size_t before = TreeOf(*m).NodeCount();
    // PlugDevices takes the builder's plan, not a built machine. The plan's disk and volume are
    // added to the running machine.
    PlugDevices(*m, MachineBuilder().Disk(3, BusType::Usb, stick).Volume('F', 3).Plan());

    ASSERT_NE(m->FindDisk(3), nullptr);
    ASSERT_NE(m->FindVolume('F'), nullptr);
    EXPECT_EQ(m->Volumes().size(), 4u);
    // A plugged disk is appended after the machine's existing disks.
    EXPECT_EQ(m->Disks().back()->Number(), 3);
    DeviceTree& tree = TreeOf(*m);
    EXPECT_EQ(tree.NodeCount(), before + 3);   // bridge, disk, volume
    // The bridge takes the first free port of the machine's first root hub.
    const uint32_t hub = tree.Node(tree.FindUsbController(0))->children.at(0);
    // Port 1 is the first free port. The default machine's own bridge is on port 2.
    const auto bridge = tree.Node(tree.UsbPortDevice(hub, 1));
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->data.partOfDisk, 3);
    EXPECT_EQ(tree.Storage(3)->busType, 0x07);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].arrival);
    // Bit n stands for letter 'A'+n: F gives 1u << 5 = 32.
    EXPECT_EQ(heard[0].unitMask, 1u << ('F' - 'A'));

    // UnplugDisk reports true when the disk existed. It removes the disk, its volume, its three
    // nodes and its storage facts, and frees the port.
    EXPECT_TRUE(UnplugDisk(*m, 3));
    EXPECT_EQ(m->FindDisk(3), nullptr);
    EXPECT_EQ(m->FindVolume('F'), nullptr);
    EXPECT_EQ(tree.NodeCount(), before);
    EXPECT_EQ(tree.UsbPortDevice(hub, 1), 0u);
    EXPECT_FALSE(tree.Storage(3).has_value());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1].arrival);
    // The leaving event names the disks that left.
    EXPECT_EQ(heard[1].disks, std::vector<int>{3});
    // A second unplug of the same number finds nothing and returns false.
    EXPECT_FALSE(UnplugDisk(*m, 3));
}

// Only two nodes go here, the disk's node and its volume's node. The channel above them stays, and
// the other disks are untouched.
TEST_F(HotPlugTest, UnplugTakesTheSystemDiskWithItsNodesAndVolume) {
    auto m = Machine::Default();
    const size_t before = TreeOf(*m).NodeCount();
    EXPECT_TRUE(UnplugDisk(*m, 0));
    EXPECT_EQ(m->FindVolume('C'), nullptr);
    EXPECT_EQ(TreeOf(*m).NodeCount(), before - 2);   // the disk node and the volume node
    EXPECT_NE(m->FindDisk(2), nullptr);
}

// Each plan is refused with a DescriptionError, and the last checks show nothing was added: not a
// disk, a node or a volume.
TEST_F(HotPlugTest, APlugThatDoesNotFitChangesNothing) {
    auto m = Machine::Default();
    const size_t nodes = TreeOf(*m).NodeCount();
    DriveConfig cfg;
    cfg.sectors = 4096;
    // Disk 1 already exists on the default machine.
    EXPECT_THROW(PlugDevices(*m, MachineBuilder().Disk(1, BusType::Usb, cfg).Plan()), DescriptionError);
    EXPECT_THROW(PlugDevices(*m, MachineBuilder().Disk(5, BusType::Usb, cfg).Volume('C', 5).Plan()), DescriptionError);
    // A hand-made node whose parent ID names no node in the tree.
    DeviceNodePlan orphan;
    orphan.data.instanceId = "USBSTOR\\DISK\\X";
    orphan.parent = "NO\\SUCH\\PARENT";
    orphan.data.disk = 5;
    EXPECT_THROW(PlugDevices(*m, MachineBuilder().Disk(5, BusType::Usb, cfg).TreeNode(orphan).Plan()), DescriptionError);
    EXPECT_EQ(m->FindDisk(5), nullptr);
    EXPECT_EQ(TreeOf(*m).NodeCount(), nodes);
    EXPECT_EQ(m->Disks().size(), 3u);
}

// A disk with times is held back at load and joins when the clock reaches arrivesAtMs. It leaves
// at leavesAtMs, each change taking effect when RunDueDeviceChanges runs.
TEST_F(HotPlugTest, DescriptionTimesLetDisksArriveAndLeave) {
    auto m = Machine::FromJson(R"({ "disks": [
        { "number": 0, "drive": { "sectors": 4096 } },
        { "number": 1, "bus": "USB", "drive": { "sectors": 4096 }, "arrivesAtMs": 5000, "leavesAtMs": 9000 } ],
        "volumes": [ { "letter": "C", "disk": 0 }, { "letter": "G", "disk": 1 } ] })");
    std::vector<DeviceChange> heard;
    AddDeviceChangeListener(*m, [&](const DeviceChange& c) { heard.push_back(c); });
    // At time 0 neither change is due, so disk 1 and volume G are absent.
    RunDueDeviceChanges(*m);
    EXPECT_EQ(m->FindDisk(1), nullptr);
    EXPECT_EQ(m->FindVolume('G'), nullptr);
    // 5000 ms lands exactly on the arrival time, so an arrival at its time counts as due.
    clock_->Sleep(5000);
    RunDueDeviceChanges(*m);
    ASSERT_NE(m->FindDisk(1), nullptr);
    EXPECT_NE(m->FindVolume('G'), nullptr);
    EXPECT_TRUE(TreeOf(*m).Storage(1).has_value());
    // Another 4000 ms brings the total to 9000 ms, the leaving time.
    clock_->Sleep(4000);
    RunDueDeviceChanges(*m);
    EXPECT_EQ(m->FindDisk(1), nullptr);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[0].arrival);
    EXPECT_FALSE(heard[1].arrival);
    // G is bit 6, so the mask is 64.
    EXPECT_EQ(heard[1].unitMask, 1u << ('G' - 'A'));
}

// Loads the device tree example from the description document so the document and the reader stay
// in step.
TEST(DeviceTreeDescription, TheDocumentedTreeLoads) {
    const char* source = std::getenv("QUILLBOX_SOURCE_DIR");
    // The test is skipped when the source-directory variable is unset, since the document cannot
    // be found.
    if (source == nullptr) GTEST_SKIP() << "QUILLBOX_SOURCE_DIR is not set";
    std::ifstream doc(std::filesystem::path(source) / "docs" / "machine-description.md");
    const std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
    const std::size_t section = text.find("## The device tree (`deviceTree`)");
    ASSERT_NE(section, std::string::npos);
    // The 8 skips the length of the opening fence "```json\n", so the fragment starts on the
    // fence's next line.
    const std::size_t begin = text.find("```json\n", section) + 8;
    const std::string fragment = text.substr(begin, text.find("```", begin) - begin);
    // The fragment is placed after the disks entry and its comma and closed with a brace. The
    // document's block must therefore be a "deviceTree" key and value, not a whole object.
    auto m = Machine::FromJson("{ \"disks\": [ { \"number\": 0, \"bus\": \"IDE\", \"drive\": { \"sectors\": 4096 } } ],\n" +
                               fragment + "}");
    DeviceTree& tree = TreeOf(*m);
    const auto disk = tree.Node(tree.Locate("IDE\\DiskACME_1\\5&1a&0&0.0.0"));
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->data.disk, 0);
    // The disk's parent is expected to carry three allocated resources.
    EXPECT_EQ(tree.Node(disk->parent)->data.allocated->size(), 3u);
}
