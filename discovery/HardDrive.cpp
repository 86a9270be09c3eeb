// How a drive command reaches the drive a record describes: the route tail and its bus flags.
#include "discovery/HardDrive.h"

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
