// The route tail: the thirteen values that every drive operation takes from the drive record
// and passes on to the generic ATA command, grouped in one record. Every value keeps the name,
// type and meaning it has in the positional argument lists; the order of the fields is the
// order of those lists.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

struct RouteTail {
    uint8_t* previousTaskFileOut = nullptr;  // receives the previous task file (8 bytes; may be null)
    uint8_t* currentTaskFileOut = nullptr;   // receives the current task file (8 bytes; may be null)
    uint32_t ideCommandBase = 0;             // legacy IDE ports, for the port-I/O route only
    uint32_t ideControlBase = 0;
    uint8_t isMaster = 0;
    int32_t timeoutSeconds = 0;              // below 1 means 60
    int32_t buffered = 0;                    // 1: buffered requests; otherwise direct ones
    int32_t isScsi = 0;                      // 1: the CMD_IDE miniport route (bus label "SCSI")
    int32_t usePortIo = 0;                   // 1: the port-I/O route (callers pass 0)
    SCSI_ADDRESS* scsiAddress = nullptr;     // the drive's SCSI address, for the miniport routes
    uint32_t osVersion = 0;                  // OS version code
    int32_t isUsbOrSas = 0;                  // 1: SAT command blocks through SCSI pass-through
    int32_t isRaid = 0;                      // 1: the LSILOGIC miniport route
};
