// How a drive command reaches the drive a record describes: the route tail and its bus flags.
#include "discovery/HardDrive.h"

void SetBusFlags(RouteTail& route, const std::string& busType) {
    route.isUsbOrSas = busType == "USB" || busType == "SAS" ? 1 : 0;
    route.isScsi = busType == "SCSI" ? 1 : 0;
    route.isRaid = busType == "RAID" ? 1 : 0;
}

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
