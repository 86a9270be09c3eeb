// The rules every user of a drive record shares: the brand test, the bus flags (the window's and
// the read/write tests' rule, compared exactly, and the scan's) and the route tail built from the
// record.
#include <gtest/gtest.h>

#include <string>

#include "discovery/HardDrive.h"

namespace {

TEST(HardDriveRules, BrandDrivesAreCustomerCodes13And50) {
    const struct {
        int32_t code;
        bool brand;
    } cases[] = {{13, true}, {50, true}, {12, false}, {14, false}, {49, false},
                 {51, false}, {0, false}, {254, false}, {255, false}, {-13, false}};
    for (const auto& c : cases) {
        _HARD_DRIVE drive;
        drive.CustomerCode = c.code;
        EXPECT_EQ(IsBrandDrive(drive), c.brand) << c.code;
    }
    EXPECT_FALSE(IsBrandDrive(_HARD_DRIVE{}));   // a new record has no customer
}

struct Flags {
    int32_t usbOrSas, scsi, raid;
};

void ExpectFlags(const RouteTail& r, Flags f) {
    EXPECT_EQ(r.isUsbOrSas, f.usbOrSas);
    EXPECT_EQ(r.isScsi, f.scsi);
    EXPECT_EQ(r.isRaid, f.raid);
}

TEST(HardDriveRules, BusFlagsFromTheRecordedBusLabel) {
    const struct {
        const char* bus;
        Flags flags;
    } cases[] = {
        {"USB", {1, 0, 0}},   {"SAS", {1, 0, 0}},  {"SCSI", {0, 1, 0}}, {"RAID", {0, 0, 1}},
        {"SATA", {0, 0, 0}},  {"ATA", {0, 0, 0}},  {"IDE", {0, 0, 0}},  {"", {0, 0, 0}},
        {"iSCSI", {0, 0, 0}}, {"SCSI ", {0, 0, 0}}, {"usb", {0, 0, 0}}, {"scsi", {0, 0, 0}},
        {"RAID-Intel", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        const BusFlags flags = BusFlagsOf(c.bus);
        EXPECT_EQ(flags.isUsbOrSas, c.flags.usbOrSas);
        EXPECT_EQ(flags.isScsi, c.flags.scsi);
        EXPECT_EQ(flags.isRaid, c.flags.raid);
        RouteTail route;
        route.isUsbOrSas = route.isScsi = route.isRaid = 1;   // every flag is set, none kept
        SetBusFlags(route, c.bus);
        ExpectFlags(route, c.flags);
    }
}

// The scan decides SCSI by its own bus label, trimmed, and knows "iSCSI"; USB, SAS and RAID it
// takes from the record, and a USB or SAS record wins over a SCSI label.
TEST(HardDriveRules, ScanBusFlagsTakeTheScansLabelForScsi) {
    const struct {
        const char* bus;
        const char* label;
        Flags flags;
    } cases[] = {
        {"SATA", "SCSI", {0, 1, 0}}, {"SATA", " iSCSI ", {0, 1, 0}}, {"SCSI", "ATA", {0, 0, 0}},
        {"USB", "SCSI", {1, 0, 0}},  {"SAS", "SAS", {1, 0, 0}},      {"RAID", "RAID", {0, 0, 1}},
        {"RAID", "SCSI", {0, 1, 0}}, {"SATA", "SATA", {0, 0, 0}},    {"IDE", "", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bus) + " / " + c.label);
        RouteTail route;
        route.isUsbOrSas = route.isScsi = route.isRaid = 1;
        SetScanBusFlags(route, c.bus, c.label);
        ExpectFlags(route, c.flags);
    }
}

TEST(HardDriveRules, RouteTailPointsIntoTheRecord) {
    _HARD_DRIVE drive;
    drive.IdeCommandBase = 0x1'0000'01F0ULL;   // only the low 32 bits are a port
    drive.IdeControlBase = 0x3F6;
    drive.IsMaster = 1;
    drive.OsVersion = 11;
    drive.BusType = "RAID";
    const RouteTail route = RouteTailOf(drive);
    EXPECT_EQ(route.previousTaskFileOut, reinterpret_cast<uint8_t*>(&drive.PreviousTaskFile));
    EXPECT_EQ(route.currentTaskFileOut, reinterpret_cast<uint8_t*>(&drive.CurrentTaskFile));
    EXPECT_EQ(route.scsiAddress, &drive.ScsiAddress);
    EXPECT_EQ(route.ideCommandBase, 0x01F0u);
    EXPECT_EQ(route.ideControlBase, 0x03F6u);
    EXPECT_EQ(route.isMaster, 1);
    EXPECT_EQ(route.osVersion, 11u);
    ExpectFlags(route, {0, 0, 1});
    // What the caller decides stays at its default.
    EXPECT_EQ(route.timeoutSeconds, 0);
    EXPECT_EQ(route.buffered, 0);
    EXPECT_EQ(route.usePortIo, 0);
}

}  // namespace
