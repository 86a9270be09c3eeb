// _HARD_DRIVE: the system's record of one disk as a scan found it. Where it sits in the device
// tree, how it is reached (device path, physical drive path, SCSI address, legacy IDE ports),
// what it is (bus label, identity texts, vendor firmware text, customer code, EEPROM numbers,
// capacity) and how it is shown (title, one-line drive label). A plain record, copied by value;
// drive discovery alone writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/DriveTypes.h"
#include "device/RouteTail.h"
#include "discovery/DeviceNode.h"
#include "discovery/UsbDevice.h"
#include "platform/win32/win32.h"

struct _HARD_DRIVE {
    uint8_t SataPath = 0;            // 1: the drive line names a SATA port
    int32_t OsVersion = 0;           // OS version code; route argument of every drive operation
    std::string OsName;
    std::string OsShortName;
    std::string OsProcessor;         // "x64", "IA64" or "x86"
    // Customer code: 1-63 or 241-245 a customer (13 and 50 the brand's own drives), 254 a
    // combination without customer, 255 none recognised.
    int32_t CustomerCode = 255;
    uint8_t NonRotating = 1;         // IDENTIFY word 217 equals 1 (1 until IDENTIFY said otherwise)

    // The controller node.
    uint32_t ControllerDevInst = 0;
    std::string ControllerName;
    std::string ControllerInstanceId;
    std::string ControllerPath;      // device interface path of the controller
    std::string ControllerService;
    std::string ControllerClass;
    std::string ControllerEnumerator;
    std::vector<_DEVICE_PROPERTIES> ControllerProperties;
    SCSI_ADDRESS ControllerScsiAddress{};
    uint8_t ControllerUiNumberValid = 0;
    int32_t ControllerUiNumber = 0;
    uint8_t ControllerAddressValid = 0;
    int32_t ControllerAddress = 0;
    _USBDEVICE UsbNode;              // the USB device behind a USB mass-storage controller; else reset
    std::string ControllerLocation;
    std::string ControllerDescription;
    uint16_t ControllerPortNumber = 0;  // 9 when the SCSI address query failed
    uint16_t ControllerPathId = 0;
    uint16_t ControllerTargetId = 0;
    uint16_t ControllerLun = 0;

    // The disk node.
    uint32_t DiskDevInst = 0;
    std::string DiskName;
    std::string DiskInstanceId;
    std::string DevicePath;          // the path every drive operation opens
    std::string DiskEnumeratorName;
    std::vector<_DEVICE_PROPERTIES> DiskProperties;
    std::string PhysicalDrivePath;   // "\\.\PhysicalDrive" followed by the drive number
    std::string BusType;             // bus label; the route flags are derived from it
    std::string FriendlyName;

    // Identity ("NA" when IDENTIFY failed).
    std::string ModelNumber;
    std::string SerialNumber;
    std::string VendorName;          // first word of the model
    std::string ProductName;         // the model without its first word
    std::string FirmwareRevision;
    std::string ProductIdentifier;   // IDENTIFY words 170-173
    std::string VendorFirmware;      // vendor firmware text; "NA" when none was obtained
    std::string StorageRevision;     // of the storage device descriptor, trimmed
    std::string StorageSerialNumber;
    std::string WorldWideName;       // from the EEPROM, 16 hexadecimal digits; empty when none or zero
    std::string ChannelService;      // service of the node that gave the IDE channel information
    std::string ChannelDescription;
    std::string ListBus;             // pieces of the drive line
    std::string ListPort;
    std::string ListDevice;

    // The disk's SCSI address in parts (9 in each when the query failed).
    uint16_t PortNumber = 0;
    uint16_t PathId = 0;
    uint16_t TargetId = 0;
    uint16_t Lun = 0;
    uint8_t RemovableMedia = 0;
    uint8_t DiskAddressValid = 0;
    int32_t DiskAddress = 0;
    std::vector<std::string> DriveLetters;  // "C:\" roots on this physical drive, in letter-map order
    SCSI_ADDRESS ScsiAddress{};      // route argument of every drive operation
    std::string DiskLocation;
    std::string DiskDescription;
    uint8_t DiskUiNumberValid = 0;
    int32_t DiskUiNumber = 0;

    // Legacy IDE channel and ports.
    uint8_t IdeChannel = 0;
    uint8_t IdeChannelValid = 0;
    uint8_t IdeChannelNumber = 0;
    uint8_t IdePortsFound = 0;
    uint64_t IdeCommandBase = 0;     // route argument (its low 32 bits)
    uint64_t IdeControlBase = 0;     // route argument (its low 32 bits)
    uint8_t IdeControlPortCount = 0;
    uint8_t BusMasterFound = 0;
    uint64_t BusMasterBase = 0;
    uint64_t BusMasterLength = 0;
    uint8_t IsMaster = 0;            // 1 master ("A0"), 0 slave ("B0"); route argument

    uint8_t IsSystemDrive = 0;       // one of DriveLetters is the root of the Windows directory
    std::string EepromSerialNumber;
    std::string EepromPcbaNumber;
    uint64_t CapacityBytes = 0;      // from the drive geometry; 0 when it cannot be read
    uint8_t KnownVendor = 0;         // the device path names a vendor of the vendor-name list
    int32_t NominalCapacity = -1;    // nominal capacity class in GB, -1 when none
    std::string PortPath;            // USB port path, else "port-target-lun-path"; sort key
    std::string PortPathText;
    std::string Title;
    std::string ListLine;            // one-line drive label of the drive lists
    uint8_t Present = 0;             // the disk was seen in the current scan
    IDEREGS CurrentTaskFile{};       // route output, passed second
    IDEREGS PreviousTaskFile{};      // route output, passed first
    _IDENTIFY IdentifySummary;
};

// The port and memory ranges of one devnode's configuration (working record of
// DiskEnumerator::ReadIdePortResources).
struct _PORT_RANGE {
    uint64_t base = 0;
    uint64_t end = 0;   // last port or address, inclusive
};
struct _PORT_RANGE_LIST {
    uint32_t count = 0;              // command-block ranges found
    _PORT_RANGE commandRanges[8];
    _PORT_RANGE controlRanges[8];    // entry i belongs to command range i
    _PORT_RANGE memoryRange;
};

// ---- the rules every user of a drive record shares ----

// A drive of the brand: customer code 13 or 50 (the brand's own drives).
bool IsBrandDrive(const _HARD_DRIVE& drive);

// The three route flags of a bus label.
struct BusFlags {
    uint8_t isScsi = 0;
    uint8_t isUsbOrSas = 0;
    uint8_t isRaid = 0;
};

// The bus flags of the drive commands of a read/write test and of the window, from the bus label
// as recorded, compared exactly: "USB" or "SAS" SAT command blocks through SCSI pass-through
// (isUsbOrSas), "SCSI" the CMD_IDE miniport (isScsi), "RAID" the LSILOGIC miniport (isRaid); any
// other label none.
BusFlags BusFlagsOf(const std::string& busType);
// Sets the route's three flags to `flags`.
void SetBusFlags(RouteTail& route, const BusFlags& flags);
// Sets the route's three flags to BusFlagsOf(busType): at most one is 1.
void SetBusFlags(RouteTail& route, const std::string& busType);

// The bus flags of a scan's drive commands: "USB" or "SAS" as recorded, else the scan's own bus
// label trimmed "SCSI" or "iSCSI", else "RAID" as recorded.
void SetScanBusFlags(RouteTail& route, const std::string& busType, const AnsiString& scanBusLabel);

// The route tail of a drive record: the task files of the record as the outputs, its legacy
// IDE ports and master flag, its SCSI address, its OS version and its bus flags (SetBusFlags);
// timeout, buffering and port I/O 0, for the caller to set. The pointers point into `drive`.
RouteTail RouteTailOf(_HARD_DRIVE& drive);
