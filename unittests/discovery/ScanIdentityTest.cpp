// Adding a disk, second half, in scans: IDENTIFY and its failure, the vendor firmware text (the
// product identifier, the firmware-name read and when it is sent), the customer code of each
// decoder outcome, the EEPROM fields and their faults, the known-firmware filter and the order
// of the drive list.
#include "DiscoveryFixture.h"

namespace {

using namespace discovery_test;

// Whether the scan sent an ATA command of `opcode` to disk `disk`.
bool Sent(sim::Machine& machine, int disk, uint8_t opcode) {
    for (const sim::CommandLogEntry& entry : machine.FindDisk(disk)->Drive().CommandLog()) {
        if (entry.current.command == opcode) return true;
    }
    return false;
}

constexpr uint8_t kVu = 0xFF, kEeprom = 0xE4;

sim::MachineBuilder OneDisk(const sim::DriveConfig& drive, sim::BusType bus = sim::BusType::Sata) {
    sim::MachineBuilder b;
    b.Disk(0, bus, drive).Volume('C', 0);
    return b;
}

TEST_F(DiscoveryTest, IdentifyFailureLeavesTheDeviceTreeTexts) {
    sim::Fault identify{"ata-error"};
    identify.opcode = 0xEC;
    sim::MachineBuilder b = OneDisk(PlainSsd());
    UseMachine(b.DiskFault(0, identify));
    const _HARD_DRIVE d = ScanOne();
    for (const std::string* text : {&d.ModelNumber, &d.SerialNumber, &d.ProductName, &d.VendorName,
                                    &d.FirmwareRevision, &d.ProductIdentifier, &d.VendorFirmware}) {
        EXPECT_EQ(*text, "NA");
    }
    EXPECT_EQ(d.NonRotating, 1);
    EXPECT_EQ(d.CustomerCode, 255);
    EXPECT_EQ(d.StorageRevision, "PS100");
    EXPECT_EQ(d.Title, "0-0-0-0 : PLAIN SSD 64GB ATA Device - PS100 [SATA]");
    EXPECT_EQ(d.ListLine, "SATA [AHCI/P0] PLAIN SSD 64GB ATA Device PS100");
    EXPECT_FALSE(Sent(Machine(), 0, kVu));
    EXPECT_FALSE(Sent(Machine(), 0, kEeprom));
}

// A product identifier is the vendor firmware text: no firmware-name read; its code decides the
// EEPROM read (any customer, 254 included; not 255).
TEST_F(DiscoveryTest, ProductIdentifierDecodesToEachOutcome) {
    const struct {
        const char* identifier;
        int code;
    } cases[] = {{"KS3A0256", 13}, {"KS2B0120", 50}, {"KS3C1000", 33}, {"KS3X0000", 254}, {"KS3QQ000", 255}};
    for (const auto& c : cases) {
        UseMachine(OneDisk(BrandSsd(c.identifier, "FWNAME01")));
        const _HARD_DRIVE d = ScanOne();
        EXPECT_EQ(d.ProductIdentifier, c.identifier);
        EXPECT_EQ(d.VendorFirmware, c.identifier);
        EXPECT_EQ(d.CustomerCode, c.code) << c.identifier;
        const bool eeprom = c.code != 255;
        EXPECT_EQ(Sent(Machine(), 0, kEeprom), eeprom) << c.identifier;
        EXPECT_EQ(d.WorldWideName, eeprom ? "50A5EED000000001" : "") << c.identifier;
        EXPECT_EQ(d.EepromSerialNumber, eeprom ? "KV3A0000001" : "") << c.identifier;
        EXPECT_EQ(d.EepromPcbaNumber, eeprom ? "KPB3A0001" : "") << c.identifier;
        // The firmware-name request (0Ah 07h) is never sent; the EEPROM read's hardware-model
        // request is the only vendor-unique one.
        for (const sim::CommandLogEntry& e : Machine().FindDisk(0)->Drive().CommandLog()) {
            EXPECT_FALSE(e.current.command == kVu && !eeprom) << c.identifier;
        }
    }
}

// Without a product identifier, a non-rotating drive whose firmware revision the decoder knows
// (or whose path names a listed vendor) is asked for its firmware name.
TEST_F(DiscoveryTest, FirmwareNameReadAndWhenItIsSent) {
    // KV3R1042: key R1 is the brand's; the firmware name decodes to 50.
    UseMachine(OneDisk(BrandSsd("", "KS2B0120")));
    _HARD_DRIVE d = ScanOne();
    EXPECT_EQ(d.ProductIdentifier, "");
    EXPECT_EQ(d.VendorFirmware, "KS2B0120");
    EXPECT_EQ(d.CustomerCode, 50);
    EXPECT_EQ(d.EepromPcbaNumber, "KPB3A0001");

    // Product identifier words of blanks only count as none.
    sim::DriveConfig blanks = BrandSsd("", "KS3A0256");
    sim::SetProductIdentifier(blanks, "        ");
    UseMachine(OneDisk(blanks));
    EXPECT_EQ(ScanOne().CustomerCode, 13);

    // An unknown revision, but a listed vendor in the device path (the model names it).
    sim::DriveConfig vendor = BrandSsd("", "KS3A0256");
    vendor.firmware = "XX000";
    UseMachine(OneDisk(vendor));
    d = ScanOne();
    EXPECT_EQ(d.KnownVendor, 1);
    EXPECT_EQ(d.CustomerCode, 13);

    // Neither: no read.
    vendor.model = "OTHER KS3 256GB";
    UseMachine(OneDisk(vendor));
    d = ScanOne();
    EXPECT_EQ(d.VendorFirmware, "NA");
    EXPECT_FALSE(Sent(Machine(), 0, kVu));

    // A rotating disk: no read, no code, no EEPROM.
    sim::DriveConfig rotating = BrandSsd("", "KS3A0256");
    rotating.rotationRate = 7200;
    UseMachine(OneDisk(rotating));
    d = ScanOne();
    EXPECT_EQ(d.NonRotating, 0);
    EXPECT_EQ(d.VendorFirmware, "NA");
    EXPECT_EQ(d.CustomerCode, 255);
    EXPECT_FALSE(Sent(Machine(), 0, kVu));
    EXPECT_FALSE(Sent(Machine(), 0, kEeprom));
}

TEST_F(DiscoveryTest, FirmwareNameFaults) {
    // An empty name, a failing data phase, another maker's drive (the request aborts).
    sim::Fault dataPhase{"ata-error"};
    dataPhase.opcode = 0xFF;
    dataPhase.features = 0xFD;
    sim::MachineBuilder failing = OneDisk(BrandSsd("", "KS3A0256"));
    sim::DriveConfig other = PlainSsd("KORVANE LOOKALIKE", "KV3R1042");
    for (sim::MachineBuilder b : {OneDisk(BrandSsd("", "")), failing.DiskFault(0, dataPhase), OneDisk(other)}) {
        UseMachine(b);
        const _HARD_DRIVE d = ScanOne();
        EXPECT_EQ(d.VendorFirmware, "NA");
        EXPECT_EQ(d.CustomerCode, 255);
        EXPECT_TRUE(Sent(Machine(), 0, kVu));
        EXPECT_FALSE(Sent(Machine(), 0, kEeprom));
    }
}

TEST_F(DiscoveryTest, EepromFieldsAndFaults) {
    // A world wide name of zeros is none.
    sim::DriveConfig zero = BrandSsd("KS3A0256");
    zero.vendor.eepromWorldWideName = 0;
    UseMachine(OneDisk(zero));
    _HARD_DRIVE d = ScanOne();
    EXPECT_EQ(d.WorldWideName, "");
    EXPECT_EQ(d.EepromSerialNumber, "KV3A0000001");

    // The EEPROM refuses every read, or refuses the system's key: the fields stay empty, the disk
    // is added with its customer code.
    sim::Fault keyRead{"ata-error"};
    keyRead.opcode = 0xE4;
    keyRead.features = 0xFE;
    sim::MachineBuilder refusing = OneDisk(BrandSsd("KS3A0256"));
    sim::DriveConfig wrongKey = BrandSsd("KS3A0256");
    wrongKey.vendor.eepromKey = {1, 2, 3};
    for (sim::MachineBuilder b : {refusing.DiskFault(0, keyRead), OneDisk(wrongKey)}) {
        UseMachine(b);
        d = ScanOne();
        EXPECT_EQ(d.CustomerCode, 13);
        EXPECT_EQ(d.WorldWideName, "");
        EXPECT_EQ(d.EepromSerialNumber, "");
        EXPECT_EQ(d.EepromPcbaNumber, "");
    }
}

// With the known-firmware filter on (no ListAllDrives), a disk decoding to no customer is dropped.
TEST_F(DiscoveryTest, KnownFirmwareFilter) {
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, BrandSsd("KS3A0256")).Disk(1, sim::BusType::Sata, PlainSsd()).Volume('C', 0);
    UseMachine(b);
    std::vector<_HARD_DRIVE> drives;
    ASSERT_TRUE(Enumerator().EnumerateDrives(drives));
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].CustomerCode, 13);
    EXPECT_EQ(Scan().size(), 2u);   // ListAllDrives turns the filter off
}

// Port paths in text order, not numeric: 2-0-0-0, 10-0-0-0 and 1-0-0-0 arrive in this order.
TEST_F(DiscoveryTest, DriveListInPortPathTextOrder) {
    sim::MachineBuilder b;
    const uint8_t ports[] = {2, 10, 1};
    for (int disk = 0; disk < 3; ++disk) {
        sim::DiskHardwarePlan hardware;
        hardware.scsiAddress = sim::ScsiAddressPlan{8, ports[disk], 0, 0, 0};
        b.Disk(disk, sim::BusType::Sata, PlainSsd()).DiskHardware(disk, hardware);
    }
    UseMachine(b.Volume('C', 0));
    const std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].PortPath, "1-0-0-0");
    EXPECT_EQ(drives[1].PortPath, "10-0-0-0");
    EXPECT_EQ(drives[2].PortPath, "2-0-0-0");

    Enumerator().SortByPort = 0;   // arrival order
    const std::vector<_HARD_DRIVE> appended = Scan();
    EXPECT_EQ(appended[0].PortPath, "2-0-0-0");
    EXPECT_EQ(appended[2].PortPath, "1-0-0-0");
}

}  // namespace
