// A scan of the embedded default desktop: three records in port-path order with their bus labels,
// letters, identities, customer codes (13 and 50 for the brand's drives), EEPROM fields and
// drive lines; the routes their commands took.
#include <set>

#include "DiscoveryFixture.h"

namespace {

using namespace discovery_test;

// The scan runs on the embedded default desktop, so every expected value below comes from that
// machine's content rather than from a builder set up in this test.
TEST_F(DiscoveryTest, EmbeddedDefaultMachine) {
    UseMachine(sim::Machine::Default());
    // The recorder is made before Scan so that it catches every ioctl the scan sends; Take at the
    // end hands those calls over for the route check.
    win32::testing::ScopedIoctlRecorder recorder(100000);
    const std::vector<_HARD_DRIVE> drives = Scan();
    // ASSERT rather than EXPECT because the loop below indexes drives[0] to drives[2]; a shorter
    // result would read past its end.
    ASSERT_EQ(drives.size(), 3u);

    // Rows follow the scan's port-path order, not disk numbers: the USB drive at 1-1-2 is
    // PhysicalDrive1 yet comes third. The middle drive is not a brand drive, with customer 255,
    // vendor firmware "NA" and empty EEPROM fields.
    const struct {
        const char* portPath;
        const char* bus;
        const char* letter;
        uint8_t system;
        const char* model;
        const char* vendorFirmware;
        int customer;
        const char* worldWideName;
        const char* eepromSerial;
        const char* pcba;
        const char* line;
        const char* physical;
    } expected[] = {
        {"0-0-0-0", "SATA", "C:\\", 1, "KORVANE KS3 256GB", "KS3A0256", 13, "50A5EED000001A2B", "KV3A26190004170",
         "KPB3A0256R02", "SATA [AHCI/P0] KORVANE KS3 256GB KV3R1042", "\\\\.\\PhysicalDrive0"},
        {"1-0-0-0", "SATA", "D:\\", 0, "ARDENT HDX 1TB", "NA", 255, "", "", "", "SATA [AHCI/P1] ARDENT HDX 1TB AH10C3",
         "\\\\.\\PhysicalDrive2"},
        {"1-1-2", "USB", "E:\\", 0, "KORVANE KS2 120GB", "KS2B0120", 50, "50A5EED000003C4D", "KV2B25330017862",
         "KPB2B0120R01", "USB  [----/--] KORVANE KS2 120GB KV2R0731", "\\\\.\\PhysicalDrive1"},
    };
    for (size_t i = 0; i < 3; ++i) {
        const _HARD_DRIVE& d = drives[i];
        const auto& x = expected[i];
        EXPECT_EQ(d.PortPath, x.portPath);
        EXPECT_EQ(d.BusType, x.bus);
        EXPECT_EQ(d.DriveLetters, std::vector<std::string>{x.letter});
        EXPECT_EQ(d.IsSystemDrive, x.system);
        // The raw model is compared only after trimming, so padding inside the record does not
        // affect the match.
        EXPECT_EQ(Trim(AnsiString(d.ModelNumber)), x.model);
        EXPECT_EQ(d.VendorFirmware, x.vendorFirmware);
        EXPECT_EQ(d.CustomerCode, x.customer);
        EXPECT_EQ(d.WorldWideName, x.worldWideName);
        EXPECT_EQ(d.EepromSerialNumber, x.eepromSerial);
        EXPECT_EQ(d.EepromPcbaNumber, x.pcba);
        // The USB line pads its bus label to four characters ("USB" plus two blanks, against
        // "SATA" plus one) and shows "[----/--]" where the SATA lines show an AHCI port.
        EXPECT_EQ(d.ListLine, x.line);
        EXPECT_EQ(d.PhysicalDrivePath, x.physical);
        // All three records share these values because they describe the same machine.
        EXPECT_EQ(d.OsVersion, 11);
        EXPECT_EQ(d.OsProcessor, "x64");
        EXPECT_EQ(d.Present, 1);
    }
    EXPECT_EQ(drives[1].NonRotating, 0);
    EXPECT_EQ(drives[2].UsbNode.Description, "USB Mass Storage Device");

    // SATA drives over ATA pass-through, the USB drive over SCSI pass-through (SAT).
    std::set<DWORD> routes;
    for (const auto& call : recorder.Take()) {
        // Only the pass-through and miniport codes are kept, so any other ioctl the scan sends
        // does not affect the result.
        if (call.code == IOCTL_ATA_PASS_THROUGH_DIRECT || call.code == IOCTL_SCSI_PASS_THROUGH_DIRECT ||
            call.code == IOCTL_ATA_PASS_THROUGH || call.code == IOCTL_SCSI_PASS_THROUGH ||
            call.code == IOCTL_IDE_PASS_THROUGH || call.code == IOCTL_SCSI_MINIPORT) {
            routes.insert(call.code);
        }
    }
    // A set compare checks which routes were used, not how often: both direct routes must appear
    // and none of the other four.
    EXPECT_EQ(routes, (std::set<DWORD>{IOCTL_ATA_PASS_THROUGH_DIRECT, IOCTL_SCSI_PASS_THROUGH_DIRECT}));
}

}  // namespace
