// Device paths and probes: interface paths from instance IDs, the bus-type names, padding, the
// SCSI address and its failure shapes, re-enumeration, the storage descriptor, the drive-letter
// map and the physical drive of a device path.
#include <cstring>

#include "DiscoveryFixture.h"

namespace {

using namespace discovery_test;

const char* const kController = "PCI\\VEN_FACE&DEV_0A02\\3&1&0&F9";
const char* const kDisk = "IDE\\DiskModel\\5&1a2b&0&0.0.0";
const char* const kDiskPath = "\\\\?\\IDE#DiskModel#5&1a2b&0&0.0.0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

TEST_F(DiscoveryTest, InterfacePathsFromInstanceIds) {
    DiskEnumerator& e = Enumerator();
    EXPECT_EQ(e.MakeDiskPath("IDE\\DiskModel\\5&1a2b&0&0.0.0"), kDiskPath);
    // A forward slash in an ID becomes '#' just as a backslash does, so "VID_1/PID_2" turns into
    // "VID_1#PID_2".
    EXPECT_EQ(e.MakeUsbDevicePath("USB\\VID_1/PID_2\\X"), "\\\\?\\USB#VID_1#PID_2#X#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    EXPECT_EQ(e.MakeStoragePortPath("PCI/A\\B"), "\\\\?\\PCI#A#B#{2accfe60-c130-11d2-b082-00a0c91efb8b}");
    // An empty instance ID still yields the prefix, one '#' separator and the class GUID.
    EXPECT_EQ(e.MakeControllerPath(""), "\\\\?\\#{4d36e96a-e325-11ce-bfc1-08002be10318}");
}

TEST_F(DiscoveryTest, BusTypeNamesAndPadding) {
    const char* const names[] = {"Unknown", "SCSI", "ATAPI", "ATA", "1394", "SSA", "FIBRE", "USB",
                                 "RAID",    "iSCSI", "SAS",  "SATA", "SD",  "MMC", "MAX"};
    // Values 0 to 14 index the table in order, so 7 gives "USB" and 11 gives "SATA".
    for (int i = 0; i < 15; ++i) EXPECT_STREQ(BusTypeName(i), names[i]) << i;
    EXPECT_STREQ(BusTypeName(127), "MAX_RESERVED");
    // Any other value, negative or just past the table, falls back to "Unknown"; 127 is the one
    // exception.
    for (int value : {15, 17, 126, 128, 255, -1}) EXPECT_STREQ(BusTypeName(value), "Unknown") << value;

    const struct {
        const char* in;
        const char* out;
    } pads[] = {{"SATA", "SATA"}, {"SAS", "SAS "}, {"", "    "}, {"RAID-Intel", "RAID-Intel"}};
    // PadRight fills with the given character up to width 4 and leaves longer text unchanged, so
    // "SAS" becomes "SAS ", "" becomes four spaces and "RAID-Intel" stays as it is.
    for (const auto& p : pads) {
        AnsiString text = p.in;
        DiskEnumerator::PadRight(text, 4, ' ');
        EXPECT_EQ(text, p.out);
    }
}

// Disk 0 with a given SCSI address on a small tree; disk 1 with its own SCSI address request
// failing.
sim::MachineBuilder ProbeMachine() {
    sim::DiskHardwarePlan hardware;
    hardware.scsiAddress = sim::ScsiAddressPlan{8, 3, 2, 1, 0};   // port 3, path 2, target 1, LUN 0
    sim::Fault noAddress{"ioctl"};
    // Only disk 1's address request fails; its other requests are answered normally.
    noAddress.ioctl = IOCTL_SCSI_GET_ADDRESS;
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, PlainSsd())
        .DiskHardware(0, hardware)
        .Disk(1, sim::BusType::Sata, PlainSsd())
        .DiskFault(1, noAddress)
        .Volume('C', 0)
        .TreeNode(Controller(kController, "hdc", "pciide"))
        .TreeNode(DiskNode(kDisk, kController, 0));
    return b;
}

TEST_F(DiscoveryTest, ScsiAddressAndItsFailureShapes) {
    sim::DiskHardwarePlan noLength;
    noLength.scsiAddress = sim::ScsiAddressPlan{0, 4, 4, 4, 4};
    sim::MachineBuilder builder = ProbeMachine();
    // Disk 2 answers the address request with a zero first field, the empty shape that makes
    // GetScsiAddress return false.
    builder.Disk(2, sim::BusType::Sata, PlainSsd()).DiskHardware(2, noLength);
    UseMachine(builder);
    DiskEnumerator& e = Enumerator();
    struct Outcome {
        bool result;
        SCSI_ADDRESS address;
        uint16_t port, target, lun, path;
    };
    auto probe = [&](const std::string& path) {
        Outcome o{};
        // The address is zeroed before the call, so any 9 read back afterwards was written by
        // GetScsiAddress.
        std::memset(&o.address, 0, sizeof o.address);
        o.result = e.GetScsiAddress(path, o.address, o.port, o.target, o.lun, o.path);
        return o;
    };
    const Outcome good = probe(kDiskPath);   // the disk's interface path opens the disk
    EXPECT_TRUE(good.result);
    EXPECT_EQ(good.port, 3);
    EXPECT_EQ(good.target, 1);
    EXPECT_EQ(good.lun, 0);
    EXPECT_EQ(good.path, 2);
    EXPECT_EQ(good.address.PortNumber, 3);
    EXPECT_EQ(good.address.PathId, 2);

    const Outcome unopened = probe(e.MakeControllerPath(kController));   // a class GUID opens nothing
    // PhysicalDrive1 opens disk 1, whose address request is refused by its fault.
    const Outcome refused = probe("\\\\.\\PhysicalDrive1");
    const Outcome empty = probe("\\\\.\\PhysicalDrive2");
    EXPECT_FALSE(unopened.result);
    EXPECT_TRUE(refused.result);   // a refused request still reports true (callers read only the outputs)
    EXPECT_FALSE(empty.result);
    // All three failure shapes leave 9 in every output, both in the separate numbers and in the
    // SCSI_ADDRESS fields.
    for (const Outcome& o : {unopened, refused, empty}) {
        EXPECT_EQ(o.port, 9);
        EXPECT_EQ(o.target, 9);
        EXPECT_EQ(o.lun, 9);
        EXPECT_EQ(o.path, 9);
        EXPECT_EQ(o.address.PortNumber, 9);
        EXPECT_EQ(o.address.Lun, 9);
    }
}

TEST_F(DiscoveryTest, RescanAndStorageDescriptor) {
    UseMachine(ProbeMachine());
    DiskEnumerator& e = Enumerator();
    EXPECT_TRUE(e.RescanDevices());

    const HANDLE disk = CreateFileA(kDiskPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(disk, INVALID_HANDLE_VALUE);
    uint8_t descriptor[256];
    // The 0xEE fill shows that the bus type and removable flag read back were written by
    // QueryStorageDescriptor.
    std::memset(descriptor, 0xEE, sizeof descriptor);
    EXPECT_TRUE(e.QueryStorageDescriptor(disk, descriptor));
    STORAGE_DEVICE_DESCRIPTOR header;
    // The header is copied out of the byte buffer instead of cast, because the buffer has no
    // alignment guarantee for the struct.
    std::memcpy(&header, descriptor, sizeof header);
    EXPECT_EQ(header.BusType, BusTypeSata);
    EXPECT_EQ(header.RemovableMedia, 0);
    CloseHandle(disk);

    sim::DeviceTreePlan refused;
    // A failed re-enumeration of the device tree is the only change here, and it turns
    // RescanDevices to false.
    refused.reenumerateError = CR_FAILURE;
    sim::MachineBuilder builder = ProbeMachine();
    UseMachine(builder.Tree(refused));
    EXPECT_FALSE(Enumerator().RescanDevices());
}

// A: a floppy without medium; C: fixed on disk 0; D: a CD; E: a RAM disk on disk 1; F: fixed
// on disk 1 but its device-number request fails; N: a network drive.
TEST_F(DiscoveryTest, DriveLetterMap) {
    sim::Fault noMedium{"open"};
    noMedium.error = ERROR_NOT_READY;
    sim::Fault noNumber{"ioctl"};
    noNumber.ioctl = IOCTL_STORAGE_GET_DEVICE_NUMBER;
    sim::MachineBuilder builder = ProbeMachine();
    builder.Volume('A', -1, DRIVE_REMOVABLE)
        .VolumeFault('A', noMedium)
        .Volume('D', -1, DRIVE_CDROM)
        .Volume('E', 1, DRIVE_RAMDISK)
        .Volume('F', 1, DRIVE_FIXED)
        .VolumeFault('F', noNumber)
        .Volume('N', -1, DRIVE_REMOTE);
    UseMachine(builder);
    DiskEnumerator& e = Enumerator();
    ASSERT_TRUE(e.CollectDriveLetters());
    // Only C and E remain: A fails to open, D is a CD, F has no device number and N is remote, so
    // only fixed and RAM disks with a resolved number enter the map, in letter order.
    ASSERT_EQ(e.Letters.size(), 2u);
    EXPECT_EQ(e.Letters[0].Root, "C:\\");
    EXPECT_EQ(e.Letters[0].PhysicalDrivePath, "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(e.Letters[0].DriveType, DRIVE_FIXED);
    EXPECT_EQ(e.Letters[1].Root, "E:\\");
    EXPECT_EQ(e.Letters[1].PhysicalDrivePath, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(e.Letters[1].DriveType, DRIVE_RAMDISK);

    // The "stale" start shows that GetPhysicalDrivePath overwrites its output. It returns 1 with
    // the drive path on a match, and 0 with an empty string for a path no disk answers.
    std::string path = "stale";
    EXPECT_EQ(e.GetPhysicalDrivePath(path, kDiskPath), 1);
    EXPECT_EQ(path, "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(e.GetPhysicalDrivePath(path, "\\\\?\\IDE#NoSuchDisk#0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"), 0);
    EXPECT_EQ(path, "");
}

}  // namespace
