// The rules every user of a drive record shares: which drives are the brand's, and how a drive
// command reaches the drive the record describes (the route tail and its bus flags).
#include "discovery/HardDrive.h"

namespace {

// The customer codes of the brand's own drives.
constexpr int32_t kBrandCustomerCodes[] = {13, 50};

}  // namespace

bool IsBrandDrive(const _HARD_DRIVE& drive) {
    for (const int32_t code : kBrandCustomerCodes)
        if (drive.CustomerCode == code) return true;
    return false;
}

BusFlags BusFlagsOf(const std::string& busType) {
    BusFlags flags;
    if (busType == "SCSI")
        flags.isScsi = 1;
    else if (busType == "USB" || busType == "SAS")
        flags.isUsbOrSas = 1;
    else if (busType == "RAID")
        flags.isRaid = 1;
    return flags;
}

void SetBusFlags(RouteTail& route, const BusFlags& flags) {
    route.isScsi = flags.isScsi;
    route.isUsbOrSas = flags.isUsbOrSas;
    route.isRaid = flags.isRaid;
}

void SetBusFlags(RouteTail& route, const std::string& busType) { SetBusFlags(route, BusFlagsOf(busType)); }

void SetScanBusFlags(RouteTail& route, const std::string& busType, const AnsiString& scanBusLabel) {
    route.isUsbOrSas = route.isScsi = route.isRaid = 0;
    const AnsiString label = Trim(scanBusLabel);
    if (busType == "USB" || busType == "SAS") {
        route.isUsbOrSas = 1;
    } else if (label == "SCSI" || label == "iSCSI") {
        route.isScsi = 1;
    } else if (busType == "RAID") {
        route.isRaid = 1;
    }
}

RouteTail RouteTailOf(_HARD_DRIVE& drive) {
    RouteTail route;
    route.previousTaskFileOut = reinterpret_cast<uint8_t*>(&drive.PreviousTaskFile);
    route.currentTaskFileOut = reinterpret_cast<uint8_t*>(&drive.CurrentTaskFile);
    route.ideCommandBase = static_cast<uint32_t>(drive.IdeCommandBase);
    route.ideControlBase = static_cast<uint32_t>(drive.IdeControlBase);
    route.isMaster = drive.IsMaster;
    route.scsiAddress = &drive.ScsiAddress;
    route.osVersion = static_cast<uint32_t>(drive.OsVersion);
    SetBusFlags(route, drive.BusType);
    return route;
}
