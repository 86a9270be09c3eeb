// Scans of one-disk machines of each bus kind: the bus label (descriptor, refinements, second
// classification), the route the scan's IDENTIFY takes, the drive line and the port path; every
// OS code of the version table carried into the record and its route.
#include <optional>
#include <set>

#include "DiscoveryFixture.h"

namespace {

using namespace discovery_test;

const char* const kAdapter = "PCI\\VEN_FACE&DEV_0A0A\\4&1&0&00";

// A one-disk machine whose disk sits under a hand-made controller.
sim::MachineBuilder UnderController(sim::BusType bus, sim::DeviceNodePlan controller, const std::string& diskId) {
    sim::MachineBuilder b;
    b.Disk(0, bus, PlainSsd()).Volume('C', 0).TreeNode(controller).TreeNode(
        DiskNode(diskId, controller.data.instanceId, 0, "Test Disk"));
    return b;
}

sim::MachineBuilder Generated(sim::BusType bus) {
    sim::MachineBuilder b;
    b.Disk(0, bus, PlainSsd()).Volume('C', 0);
    return b;
}

// The pass-through requests of a scan.
std::set<DWORD> PassThroughCodes(const std::vector<win32::testing::IoctlRecord>& calls) {
    const std::set<DWORD> routes = {IOCTL_IDE_PASS_THROUGH,  IOCTL_ATA_PASS_THROUGH,        IOCTL_ATA_PASS_THROUGH_DIRECT,
                                    IOCTL_SCSI_PASS_THROUGH, IOCTL_SCSI_PASS_THROUGH_DIRECT, IOCTL_SCSI_MINIPORT};
    std::set<DWORD> used;
    for (const auto& call : calls)
        if (routes.count(call.code) != 0) used.insert(call.code);
    return used;
}

TEST_F(DiscoveryTest, EachBusKind) {
    sim::DeviceNodePlan si3124 = Controller(kAdapter, "SCSIAdapter", "SI3124");
    sim::DeviceNodePlan intel = Controller(kAdapter, "SCSIAdapter", "iaStor");
    SetText(intel, sim::devprop::kMfg, "Intel");
    sim::DeviceNodePlan intelHdc = Controller(kAdapter, "hdc", "iaStor");
    SetText(intelHdc, sim::devprop::kMfg, "Intel");
    sim::DeviceNodePlan initiator = Controller(kAdapter, "System", "msiscsi");

    const struct {
        const char* what;
        sim::MachineBuilder machine;
        const char* bus;
        const char* line;
        DWORD route;
        const char* portPath;
    } rows[] = {
        {"SATA on AHCI", Generated(sim::BusType::Sata), "SATA", "SATA [AHCI/P0] PLAIN SSD 64GB PS100",
         IOCTL_ATA_PASS_THROUGH_DIRECT, "0-0-0-0"},
        {"legacy IDE", Generated(sim::BusType::Ide), "ATA", "ATA  [01F0/A0] PLAIN SSD 64GB PS100",
         IOCTL_ATA_PASS_THROUGH_DIRECT, "0-0-0-0"},
        {"USB", Generated(sim::BusType::Usb), "USB", "USB  [----/--] PLAIN SSD 64GB PS100",
         IOCTL_SCSI_PASS_THROUGH_DIRECT, "1-1-1"},
        {"SAS", Generated(sim::BusType::Sas), "SAS", "SAS  [----/--] PLAIN SSD 64GB PS100",
         IOCTL_SCSI_PASS_THROUGH_DIRECT, "0-0-0-0"},
        {"RAID", Generated(sim::BusType::Raid), "RAID", "RAID [----/--] PLAIN SSD 64GB PS100", IOCTL_SCSI_MINIPORT,
         "0-0-0-0"},
        {"SCSI on SI3124", UnderController(sim::BusType::Scsi, si3124, "SCSI\\Disk&Ven_PLAIN\\5&1&0&000000"), "SCSI",
         "SCSI [----/--] PLAIN SSD 64GB PS100", IOCTL_SCSI_MINIPORT, "0-0-0-0"},
        // A description's SCSI disk without a device tree sits under the same kind of adapter.
        {"SCSI, generated tree", Generated(sim::BusType::Scsi), "SCSI", "SCSI [----/--] PLAIN SSD 64GB PS100",
         IOCTL_SCSI_MINIPORT, "0-0-0-0"},
        {"Intel RAID", UnderController(sim::BusType::Raid, intel, "SCSI\\Disk&Ven_PLAIN\\5&1&0&000000"), "RAID-Intel",
         "RAID [----/--] Test Disk S100", IOCTL_ATA_PASS_THROUGH_DIRECT, "0-0-0-0"},
        {"Intel RAID on an hdc", UnderController(sim::BusType::Raid, intelHdc, "SCSI\\Disk&Ven_PLAIN\\5&1&0&000000"),
         "ATA", "ATA  [AHCI/P0] Test Disk S100", IOCTL_ATA_PASS_THROUGH_DIRECT, "0-0-0-0"},
        {"iSCSI", UnderController(sim::BusType::Iscsi, initiator, "SCSI\\Disk&Ven_PLAIN\\5&1&0&000000"), "iSCSI",
         "iSCS [----/--] Test Disk S100", IOCTL_SCSI_MINIPORT, "0-0-0-0"},
        {"iSCSI on its initiator adapter", Generated(sim::BusType::Iscsi), "SAS",
         "SAS  [----/--] PLAIN SSD 64GB SCSI Disk Device S100", IOCTL_SCSI_PASS_THROUGH_DIRECT, "0-0-0-0"},
    };
    for (const auto& row : rows) {
        UseMachine(row.machine);
        win32::testing::ScopedIoctlRecorder recorder(100000);
        const _HARD_DRIVE d = ScanOne();
        EXPECT_EQ(d.BusType, row.bus) << row.what;
        EXPECT_EQ(d.ListLine, row.line) << row.what;
        EXPECT_EQ(d.PortPath, row.portPath) << row.what;
        EXPECT_EQ(d.PortPathText, d.PortPath) << row.what;
        EXPECT_EQ(PassThroughCodes(recorder.Take()), std::set<DWORD>{row.route}) << row.what;
        const bool identified = std::string(row.line).find("PLAIN SSD 64GB PS100") != std::string::npos;
        EXPECT_EQ(d.ModelNumber != "NA", identified) << row.what;
        EXPECT_EQ(d.CustomerCode, 255) << row.what;
        EXPECT_EQ(d.DriveLetters, std::vector<std::string>{"C:\\"}) << row.what;
        EXPECT_EQ(d.IsSystemDrive, 1) << row.what;
    }
}

// A brand drive on a SCSI bus, with the tree generated from the description, is identified in full
// through the "CMD_IDE " miniport request: model, serial number, customer code and EEPROM fields.
TEST_F(DiscoveryTest, ScsiBrandDriveOfAGeneratedTreeIsIdentified) {
    sim::DriveConfig brand = BrandSsd("KS3A0256");
    brand.vendor.eepromPcba = "KPB3A0009";
    sim::MachineBuilder b;
    UseMachine(b.Disk(0, sim::BusType::Scsi, brand).Volume('C', 0));
    win32::testing::ScopedIoctlRecorder recorder(100000);
    const _HARD_DRIVE d = ScanOne();
    EXPECT_EQ(d.BusType, "SCSI");
    EXPECT_EQ(PassThroughCodes(recorder.Take()), std::set<DWORD>{IOCTL_SCSI_MINIPORT});
    EXPECT_EQ(d.ModelNumber, "KORVANE KS3 256GB" + std::string(23, ' '));   // IDENTIFY's padded texts
    EXPECT_EQ(d.SerialNumber, "KV3A0000001" + std::string(9, ' '));
    EXPECT_EQ(d.CustomerCode, 13);
    EXPECT_EQ(d.EepromSerialNumber, "KV3A0000001");
    EXPECT_EQ(d.EepromPcbaNumber, "KPB3A0009");
    EXPECT_EQ(d.WorldWideName, "50A5EED000000001");
}

// The descriptor's bus type SATA becomes SAS on a disk enumerated by SCSI (first refinement),
// and SCSI on an SI3124 controller whatever the disk's enumerator.
TEST_F(DiscoveryTest, SataRefinements) {
    sim::DiskHardwarePlan sata;
    sata.busType = BusTypeSata;
    sim::MachineBuilder b = UnderController(sim::BusType::Sas, Controller(kAdapter, "System", "mvsas"),
                                            "SCSI\\Disk&Ven_PLAIN\\5&1&0&000000");
    UseMachine(b.DiskHardware(0, sata));
    EXPECT_EQ(ScanOne().BusType, "SAS");
    sim::MachineBuilder c =
        UnderController(sim::BusType::Scsi, Controller(kAdapter, "System", "SI3124"), "IDE\\DiskPlain\\5&1&0&0.0.0");
    UseMachine(c.DiskHardware(0, sata));
    EXPECT_EQ(ScanOne().BusType, "SCSI");
}

// A disk whose descriptor names a bus type the scan does not know, or removable media, is
// dropped; the same machine with a known bus type and fixed media yields its drive.
TEST_F(DiscoveryTest, UnknownBusTypesAndRemovableMediaAreDropped) {
    struct Case {
        sim::BusType bus;
        std::optional<int> busType;
        std::optional<bool> removable;
        size_t drives;
    };
    const Case cases[] = {
        {sim::BusType::Sata, 0, std::nullopt, 0},   {sim::BusType::Sata, 17, std::nullopt, 0},
        {sim::BusType::Sata, 126, std::nullopt, 0}, {sim::BusType::Sata, 11, std::nullopt, 1},
        {sim::BusType::Usb, std::nullopt, true, 0}, {sim::BusType::Usb, std::nullopt, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bus type " << c.busType.value_or(-1) << ", removable "
                                        << c.removable.value_or(false));
        sim::DiskHardwarePlan hardware;
        hardware.busType = c.busType;
        hardware.removableMedia = c.removable;
        sim::MachineBuilder b = Generated(c.bus);
        UseMachine(b.DiskHardware(0, hardware));
        EXPECT_EQ(Scan().size(), c.drives);
    }
}

// Every code of the version table reaches the record, and with it the route: below 6 the IDE
// pass-through, from 6 on the ATA pass-through.
TEST_F(DiscoveryTest, EveryOsCodeReachesTheRecordAndItsRoute) {
    struct Version {
        uint32_t platform, major, minor, build;
        const char* sp;
        uint8_t productType;
        int code;
    };
    const Version versions[] = {
        {1, 4, 0, 950, "", 1, 0},   {1, 4, 10, 2222, "", 1, 1}, {1, 4, 90, 3000, "", 1, 2},
        {2, 4, 0, 1381, "Service Pack 6", 1, 3}, {2, 5, 0, 2195, "", 1, 4},
        {2, 5, 1, 2600, "", 1, 5},  {2, 5, 1, 2600, "Service Pack 2", 1, 6}, {2, 5, 1, 2600, "Service Pack 3", 1, 7},
        {2, 5, 2, 3790, "Service Pack 1", 3, 8}, {2, 6, 0, 6002, "", 1, 9}, {2, 6, 1, 7600, "", 3, 10},
        {2, 6, 1, 7601, "", 1, 11}, {2, 6, 2, 9200, "", 1, 13}, {2, 6, 3, 9600, "", 1, 99},
    };
    for (const Version& v : versions) {
        sim::VersionInfo info;
        info.platformId = v.platform;
        info.major = v.major;
        info.minor = v.minor;
        info.build = v.build;
        info.servicePack = v.sp;
        info.servicePackMajor = sim::ServicePackNumber(v.sp);
        info.productType = v.productType;
        info.architecture = v.platform == 1 ? "x86" : "x64";
        sim::MachineBuilder b = Generated(sim::BusType::Sata);
        UseMachine(b.Windows(info));
        win32::testing::ScopedIoctlRecorder recorder(100000);
        const _HARD_DRIVE d = ScanOne();
        EXPECT_EQ(d.OsVersion, v.code) << v.major << "." << v.minor;
        EXPECT_EQ(d.OsName, Enumerator().OsName);
        EXPECT_EQ(d.OsProcessor, v.platform == 1 ? "" : "x64");
        EXPECT_EQ(Trim(AnsiString(d.ModelNumber)), "PLAIN SSD 64GB") << v.code;
        EXPECT_EQ(PassThroughCodes(recorder.Take()),
                  std::set<DWORD>{v.code < 6 ? IOCTL_IDE_PASS_THROUGH : IOCTL_ATA_PASS_THROUGH_DIRECT})
            << v.code;
    }
}

}  // namespace
