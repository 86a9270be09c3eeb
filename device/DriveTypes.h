// Small records shared by the drive command library, drive discovery and the read/write tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vcl/Core.h"

// One drive-letter map entry: a volume root and the physical drive it lies on.
struct _DRIVE_NAME_LETTER {
    std::string PhysicalDrivePath;   // "\\.\PhysicalDrive" followed by the drive number
    std::string Root;                // "C:\" form, as the system lists it
    int DriveType = 0;               // GetDriveTypeA: 2 removable, 3 fixed, 6 RAM disk
};

// The summary of one IDENTIFY DEVICE, kept in each drive record and in the device object.
struct _IDENTIFY {
    uint8_t valid = 0;                 // 1 once filled by a successful IDENTIFY
    AnsiString serialNumber;
    AnsiString firmwareRevision;
    AnsiString modelNumber;
    AnsiString vendorName;             // first word of the model number
    AnsiString productName;            // the rest of the model number
    AnsiString worldWideName;          // 16 upper-case hexadecimal digits
    AnsiString productIdentifier;      // the 8 characters of words 170-173
    uint64_t maxLba28 = 0;             // words 60-61
    uint64_t maxLba48 = 0;             // words 100-103
    uint8_t securitySupportedW82 = 0;  // word 82 bit 1
    uint8_t securitySupported = 0;     // word 128 bit 0
    uint8_t securityEnabledW85 = 0;    // word 85 bit 1
    uint8_t securityEnabled = 0;       // word 128 bit 1
    uint8_t securityLocked = 0;        // word 128 bit 2
    uint8_t securityFrozen = 0;        // word 128 bit 3
    uint8_t securityCountExpired = 0;  // word 128 bit 4
    uint8_t securityLevelMaximum = 0;  // word 128 bit 8
    uint8_t supports48Bit = 0;         // word 83 bit 10
    uint32_t logicalSectorBytes = 512; // words 117-118 x 2 when word 106 announces them, else 512
    int32_t capacityGB = 0;            // maximum LBA x logical sector size, in 10^9 bytes (integer part)
    uint8_t nonRotating = 0;           // word 217 equals 1
};

// The capacity an IDENTIFY summary announces, in bytes: the maximum LBA (words 100-103 when
// 48-bit addressing is supported, else words 60-61) times the logical sector size (words 117-118
// when word 106 announces them and they can be a size, else 512). An empty summary gives 0.
uint64_t IdentifyCapacityBytes(const _IDENTIFY& identify);

// One recorded write extent of the write tests, replayed by the read tests. A plain record
// without pointers: it keeps its byte layout.
struct _ACCESS_STEP {
    uint64_t Offset = 0;     // byte offset of the extent
    uint32_t Length = 0;     // length in bytes; 0 means no command
    char Time[14] = {};      // "mmddhhnnsszzz" stamped into the sectors, NUL-terminated
};
static_assert(offsetof(_ACCESS_STEP, Offset) == 0, "_ACCESS_STEP layout");
static_assert(offsetof(_ACCESS_STEP, Length) == 8, "_ACCESS_STEP layout");
static_assert(offsetof(_ACCESS_STEP, Time) == 12, "_ACCESS_STEP layout");
static_assert(sizeof(_ACCESS_STEP) == 32, "_ACCESS_STEP layout");
