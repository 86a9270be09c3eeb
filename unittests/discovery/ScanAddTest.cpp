// Adding a disk, first half, in scans: duplicates, the rules that drop a disk, drive letters and
// the system drive, the controller path, the storage descriptor and SCSI address faults, port
// paths of USB and other disks, capacity, the vendor-name match and scans repeated.
#include <memory>

#include "DiscoveryFixture.h"
#include "platform/win32/win32_setup_testing.h"

namespace {

using namespace discovery_test;

const char* const kAddHdc = "PCI\\VEN_FACE&DEV_0A02\\3&1&0&F9";

sim::MachineBuilder OneSata() {
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, PlainSsd()).Volume('C', 0);
    return b;
}

sim::Fault IoctlFault(DWORD code) {
    sim::Fault f{"ioctl"};
    f.ioctl = code;
    return f;
}

TEST_F(DiscoveryTest, ADevicePathMetTwiceIsOneRecord) {
    sim::DeviceNodePlan again = DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", kAddHdc, -1, "Again");
    again.repeatsId = true;
    sim::MachineBuilder b = OneSata();
    b.TreeNode(Controller(kAddHdc, "hdc", "pciide")).TreeNode(DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", kAddHdc, 0)).TreeNode(again);
    UseMachine(b);
    const std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].FriendlyName, "Test Disk");
    EXPECT_EQ(drives[0].Present, 1);
}

TEST_F(DiscoveryTest, DrivesDroppedByLettersAndDeviceNumbers) {
    // A removable letter drops the disk, even after a fixed one.
    sim::MachineBuilder removable = OneSata();
    UseMachine(removable.Volume('E', 0, DRIVE_REMOVABLE));
    EXPECT_TRUE(Scan().empty());

    // No volume at all: the letter map is empty and every disk is dropped.
    sim::MachineBuilder bare;
    UseMachine(bare.Disk(0, sim::BusType::Sata, PlainSsd()));
    EXPECT_TRUE(Scan().empty());

    // A disk without a physical drive number is dropped; its neighbour stays.
    sim::MachineBuilder numbers = OneSata();
    numbers.Disk(1, sim::BusType::Sata, PlainSsd()).DiskFault(1, IoctlFault(IOCTL_STORAGE_GET_DEVICE_NUMBER));
    UseMachine(numbers);
    const std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].PhysicalDrivePath, "\\\\.\\PhysicalDrive0");
}

TEST_F(DiscoveryTest, LettersInMapOrderAndTheSystemDrive) {
    sim::MachineBuilder b;
    b.WindowsDirectory("D:\\WINDOWS")
        .Disk(0, sim::BusType::Sata, PlainSsd())
        .Disk(1, sim::BusType::Sata, PlainSsd())
        .Volume('C', 1)
        .Volume('D', 0)
        .Volume('E', 0)
        .Volume('R', 0, DRIVE_RAMDISK);
    UseMachine(b);
    EXPECT_EQ(Enumerator().WindowsRoot, "D:\\");
    const std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].DriveLetters, (std::vector<std::string>{"D:\\", "E:\\", "R:\\"}));
    EXPECT_EQ(drives[0].IsSystemDrive, 1);
    EXPECT_EQ(drives[1].DriveLetters, std::vector<std::string>{"C:\\"});
    EXPECT_EQ(drives[1].IsSystemDrive, 0);

    sim::MachineBuilder noWindows = OneSata();
    UseMachine(noWindows.WindowsDirectory(""));
    EXPECT_EQ(Enumerator().WindowsRoot, "C:\\");
}

// The storage-port path only for the listed adapters, matched by class and service without regard
// to case and by the instance ID's vendor and device case-sensitively.
TEST_F(DiscoveryTest, ControllerPathOfRaidAdapters) {
    const struct {
        const char* id;
        const char* className;
        const char* service;
        bool storagePort;
    } cases[] = {
        {"PCI\\VEN_1000&DEV_005B&SUBSYS_1\\4&1&0&00", "scsiadapter ", "megasas2", true},
        {"PCI\\VEN_1000&DEV_0079\\4&1&0&00", "SCSIAdapter", "MegaSas", true},
        {"pci\\ven_1000&dev_005b&subsys_1\\4&1&0&00", "scsiadapter ", "megasas2", false},
        {"PCI\\VEN_1000&DEV_0073\\4&1&0&00", "SCSIAdapter", "megasas", false},
        {"PCI\\VEN_1000&DEV_005B\\4&1&0&00", "hdc", "megasas", false},
    };
    for (const auto& c : cases) {
        sim::DeviceNodePlan adapter = Controller(c.id, c.className, c.service);
        adapter.data.interfaces.push_back(sim::guids::kStoragePortInterface);
        sim::MachineBuilder b = OneSata();
        b.TreeNode(adapter).TreeNode(DiskNode("SCSI\\Disk&Ven_X\\5&1&0&000000", c.id, 0));
        UseMachine(b);
        const _HARD_DRIVE d = ScanOne();
        DiskEnumerator& e = Enumerator();
        EXPECT_EQ(d.ControllerPath, c.storagePort ? e.MakeStoragePortPath(c.id) : e.MakeControllerPath(c.id)) << c.id;
        EXPECT_EQ(d.ControllerPortNumber, 9) << c.id;   // no controller here answers a SCSI address
    }
}

TEST_F(DiscoveryTest, PortPathsAndAddressFaults) {
    // Port 3, target 1, LUN 0, path 2.
    sim::DiskHardwarePlan placed;
    placed.scsiAddress = sim::ScsiAddressPlan{8, 3, 2, 1, 0};
    sim::MachineBuilder b = OneSata();
    UseMachine(b.DiskHardware(0, placed));
    _HARD_DRIVE d = ScanOne();
    EXPECT_EQ(d.PortPath, "3-1-0-2");
    EXPECT_EQ(d.Title, "3-1-0-2 : PLAIN SSD 64GB - PS100 [SATA]");
    EXPECT_EQ(d.ScsiAddress.PortNumber, 3);
    EXPECT_EQ(d.ScsiAddress.PathId, 2);

    // The address request fails, or answers without an address.
    sim::MachineBuilder failing = OneSata();
    UseMachine(failing.DiskFault(0, IoctlFault(IOCTL_SCSI_GET_ADDRESS)));
    d = ScanOne();
    EXPECT_EQ(d.PortPath, "9-9-9-9");
    EXPECT_EQ(d.ScsiAddress.Lun, 9);
    sim::DiskHardwarePlan noLength;
    noLength.scsiAddress = sim::ScsiAddressPlan{0, 0, 0, 0, 0};
    sim::MachineBuilder empty = OneSata();
    UseMachine(empty.DiskHardware(0, noLength));
    EXPECT_EQ(ScanOne().PortPath, "9-9-9-9");
}

// Without a storage descriptor: no bus label (the HDC-form controller path, the SCSI address of
// the device path), no storage texts; the disk is still added.
TEST_F(DiscoveryTest, StorageDescriptorFault) {
    sim::MachineBuilder b = OneSata();
    UseMachine(b.DiskFault(0, IoctlFault(IOCTL_STORAGE_QUERY_PROPERTY)));
    const _HARD_DRIVE d = ScanOne();
    EXPECT_EQ(d.BusType, "");
    EXPECT_EQ(d.StorageRevision, "");
    EXPECT_EQ(d.RemovableMedia, 0);
    EXPECT_EQ(d.PortPath, "0-0-0-0");
    EXPECT_EQ(d.ListLine, "     [----/--] PLAIN SSD 64GB PS100");
    EXPECT_EQ(d.ControllerPath, Enumerator().MakeControllerPath(d.ControllerInstanceId));
}

TEST_F(DiscoveryTest, UsbDiskPortPaths) {
    // The USB device behind the disk's bridge gives the port path (controller, root hub, port).
    sim::MachineBuilder b = OneSata();
    AddUsbDisk(b.Disk(1, sim::BusType::Usb, PlainSsd()).Volume('E', 1), 1, 3);
    b.TreeNode(Controller(kAddHdc, "hdc", "msahci")).TreeNode(DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", kAddHdc, 0));
    UseMachine(b);
    std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 2u);
    const _HARD_DRIVE& usb = drives[1];
    EXPECT_EQ(usb.PortPath, "1-1-3");
    EXPECT_EQ(usb.BusType, "USB");
    EXPECT_EQ(usb.ControllerPath, Enumerator().MakeUsbDevicePath("USB\\VID_FE5A&PID_1A01\\SER"));
    EXPECT_EQ(usb.UsbNode.DriverKey, std::string(kUsbClassGuid) + "\\0010");
    EXPECT_EQ(usb.UsbNode.Label, "[Port3] DeviceConnected :  USB Mass Storage Device");
    EXPECT_EQ(usb.UsbNode.Hub, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(usb.UsbNode.ConnectionInfo);
    EXPECT_EQ(usb.UsbNode.ConnectionInfo->ConnectionIndex, 3u);

    // With SkipUsb the disk is dropped.
    Enumerator().SkipUsb = 1;
    EXPECT_EQ(Scan().size(), 1u);
    Enumerator().SkipUsb = 0;

    // The host controller cannot be opened: no USB device matches, the port path is 9-9-9-9 and
    // the SCSI address stays zero.
    sim::MachineBuilder broken = OneSata();
    sim::DeviceNodePlan controller = UsbControllerNode("PCI\\VEN_FACE&DEV_0A04\\3&1&0&E8", 0, "0000");
    controller.data.usbController->faults.push_back({sim::Fault{"open"}, 0});
    broken.Disk(1, sim::BusType::Usb, PlainSsd()).Volume('E', 1);
    broken.TreeNode(controller)
        .TreeNode(UsbHubNode("USB\\ROOT_HUB20\\4&1&0", "PCI\\VEN_FACE&DEV_0A04\\3&1&0&E8", 4))
        .TreeNode(UsbDeviceNode("USB\\VID_FE5A&PID_1A01\\SER", "USB\\ROOT_HUB20\\4&1&0", 3, "0010"))
        .TreeNode(DiskNode("USBSTOR\\Disk&Ven_PLAIN&Prod_SSD\\SER&0", "USB\\VID_FE5A&PID_1A01\\SER", 1))
        .TreeNode(Controller(kAddHdc, "hdc", "msahci"))
        .TreeNode(DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", kAddHdc, 0));
    UseMachine(broken);
    drives = Scan();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[1].PortPath, "9-9-9-9");
    EXPECT_EQ(drives[1].ScsiAddress.PortNumber, 0);
    EXPECT_EQ(drives[1].UsbNode.DriverKey, "");
}

// A later scan on the same enumerator starts from scratch; a scan that finds no USB controller
// keeps the previous USB list, whose copies still hold their own buffers.
TEST_F(DiscoveryTest, RepeatedScans) {
    sim::MachineBuilder b = OneSata();
    AddUsbDisk(b.Disk(1, sim::BusType::Usb, PlainSsd()).Volume('E', 1), 1, 2);
    b.TreeNode(Controller(kAddHdc, "hdc", "msahci")).TreeNode(DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", kAddHdc, 0));
    UseMachine(b);
    std::unique_ptr<DiskEnumerator> e = std::make_unique<DiskEnumerator>();
    std::vector<_HARD_DRIVE> first, second;
    e->ListAllDrives();
    ASSERT_TRUE(e->EnumerateDrives(first));
    e->ListAllDrives();
    ASSERT_TRUE(e->EnumerateDrives(second));
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 2u);
    ASSERT_EQ(e->UsbDevices.size(), 2u);   // the root hub (1-1) and the bridge (1-1-2)
    EXPECT_EQ(e->UsbPortPaths[1], "1-1-2");

    sim::ScopedMachine other(OneSata().Build());
    std::vector<_HARD_DRIVE> third;
    e->ListAllDrives();
    ASSERT_TRUE(e->EnumerateDrives(third));
    EXPECT_EQ(third.size(), 1u);
    ASSERT_EQ(e->UsbDevices.size(), 2u);
    EXPECT_EQ(e->UsbDevices[1].ConnectionInfo->ConnectionIndex, 2u);   // still readable
    EXPECT_EQ(first[1].UsbNode.ConnectionInfo->ConnectionIndex, 2u);   // and the records' copies
    e.reset();
    EXPECT_EQ(second[1].UsbNode.ConnectionInfo->ConnectionIndex, 2u);  // even after the enumerator
}

TEST_F(DiscoveryTest, CapacityFromTheGeometry) {
    sim::Geometry geometry;
    geometry.cylinders = 31130;
    sim::MachineBuilder b = OneSata();
    UseMachine(b.DiskGeometry(0, geometry));
    _HARD_DRIVE d = ScanOne();
    EXPECT_EQ(d.CapacityBytes, 31130ull * 255 * 63 * 512);
    EXPECT_EQ(d.NominalCapacity, 256);

    sim::MachineBuilder failing = OneSata();
    UseMachine(failing.DiskFault(0, IoctlFault(IOCTL_DISK_GET_DRIVE_GEOMETRY)));
    d = ScanOne();
    EXPECT_EQ(d.CapacityBytes, 0u);
    EXPECT_EQ(d.NominalCapacity, -1);
}

// A listed vendor in the device path, in any case, marks the disk; a child index outside the
// controller's children adds nothing.
TEST_F(DiscoveryTest, KnownVendorAndAChildOutsideTheList) {
    sim::MachineBuilder b = OneSata();
    b.TreeNode(Controller(kAddHdc, "hdc", "msahci")).TreeNode(DiskNode("IDE\\DiskQuilVex_Drive\\5&1&0&0.0.0", kAddHdc, 0));
    UseMachine(b);
    EXPECT_EQ(ScanOne().KnownVendor, 1);
    UseMachine(OneSata());
    EXPECT_EQ(ScanOne().KnownVendor, 0);

    DiskEnumerator& e = Enumerator();
    e.BuildDeviceTree();
    const size_t before = e.Drives.size();
    EXPECT_TRUE(e.AddDiskDrive(e.RootNode.Children.at(0), 99));
    EXPECT_EQ(e.Drives.size(), before);
}

}  // namespace
