// DiskEnumerator: the one object through which a program learns which disks the machine has. A
// scan re-enumerates the configuration manager's devices, collects the USB devices of the host
// controllers, rebuilds its own copy of the device tree and, while walking it, builds one drive
// record for every disk below a controller; the caller receives a copy of the drive list.
//
// Every operation runs on the caller's thread. The class is split over several files by concern:
//   DiskEnumerator.cpp           construction, destruction, the scan
//   DiskEnumerator_Tree.cpp      the device tree and its labelled properties
//   DiskEnumerator_Probes.cpp    device paths, SCSI addresses, storage descriptors, drive letters
//   DiskEnumerator_Record.cpp    record defaults, IDE port resources and channel
//   DiskEnumerator_AddDisk.cpp   adding a disk: addressing, bus label, letters, port path
//   DiskEnumerator_Identity.cpp  adding a disk: identity, drive line, event log, EEPROM, order
//   DiskEnumerator_Decode.cpp    the firmware-revision decoder
//   DiskEnumerator_Usb.cpp       the USB device collection
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/DiskDevice.h"
#include "device/DriveTypes.h"
#include "discovery/DeviceNode.h"
#include "discovery/EventLogStream.h"
#include "discovery/HardDrive.h"
#include "discovery/Os.h"
#include "discovery/UsbDevice.h"
#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

// The process-wide device lock: initialised by the enumerator's constructor, deleted by its
// destructor, handed to the EEPROM and hardware-model reads and entered by no operation. One
// enumerator exists per process at a time.
CRITICAL_SECTION* DeviceLock();

// The bus-type name of a storage descriptor's bus type ("Unknown" for a value without a name).
const char* BusTypeName(int busType);

// The deepest level of the device tree the walk descends to (the root is level 0). Real trees
// stay far above it; the bound keeps the walk finite whatever the configuration manager answers.
constexpr int kDeviceTreeDepthLimit = 64;

class DiskEnumerator {
public:
    DiskEnumerator();
    ~DiskEnumerator();
    DiskEnumerator(const DiskEnumerator&) = delete;
    DiskEnumerator& operator=(const DiskEnumerator&) = delete;

    // Turns the known-firmware filter off; callers call it right before each scan.
    void ListAllDrives();
    // One full scan; `out` receives copies of the drive records in list order. True when the scan
    // ran to its end; false when an exception ended it (`out` then empty).
    bool EnumerateDrives(std::vector<_HARD_DRIVE>& out);

    // ---- device tree (DiskEnumerator_Tree.cpp) ----
    void BuildDeviceTree();
    void ClearDeviceTree(_DEVICE_NODE& node);
    void WalkDeviceNodes(uint32_t parentDevInst, uint32_t firstDevInst, _DEVICE_NODE* parentNode,
                         std::vector<_DEVICE_NODE>& list);
    std::string GetNodeName(uint32_t devInst);
    void ReadNodeProperties(uint32_t devInst, std::vector<_DEVICE_PROPERTIES>& properties);
    void ReadBasicNodeProperties(uint32_t devInst, std::vector<_DEVICE_PROPERTIES>& properties);
    std::string ReadRegistryProperty(uint32_t devInst, uint32_t property, uint8_t& valid);

    // ---- paths and probes (DiskEnumerator_Probes.cpp) ----
    std::string MakeUsbDevicePath(std::string instanceId);
    std::string MakeDiskPath(std::string instanceId);
    std::string MakeStoragePortPath(std::string instanceId);
    std::string MakeControllerPath(std::string instanceId);
    bool GetScsiAddress(const std::string& path, SCSI_ADDRESS& address, uint16_t& portNumber, uint16_t& targetId,
                        uint16_t& lun, uint16_t& pathId);
    bool RescanDevices();
    bool QueryStorageDescriptor(HANDLE device, uint8_t* descriptor256);
    bool CollectDriveLetters();
    bool MapLetterToPhysicalDrive(const std::string& root, int driveType);
    int GetPhysicalDrivePath(std::string& out, std::string devicePath);
    static void PadRight(AnsiString& text, int length, char fill);

    // ---- drive record (DiskEnumerator_Record.cpp) ----
    void InitHardDrive(_HARD_DRIVE& drive);
    bool ReadIdePortResources(uint32_t devInst, uint32_t configurationKind, _PORT_RANGE_LIST& ranges);
    void FillIdeChannelInfo(_HARD_DRIVE& drive, const _DEVICE_NODE& controller);

    // ---- adding a disk (DiskEnumerator_AddDisk.cpp, DiskEnumerator_Identity.cpp) ----
    bool AddDiskDrive(const _DEVICE_NODE& controller, int childIndex);

    // ---- firmware-revision decoder (DiskEnumerator_Decode.cpp) ----
    // Sets DecodeCustomerCode and DecodeKind from `text` (callers pass DecodeText trimmed).
    void DecodeFirmwareRevision(const AnsiString& text);

    // ---- USB collection (DiskEnumerator_Usb.cpp) ----
    void CollectUsbDevices();
    void CollectControllerDevices(std::vector<_HC>* controllers);
    void CollectHubDevices(const std::vector<_USBDEVICE>& nodes, const AnsiString& prefix);

    // ---- members, in declaration order ----
    UsbDevice* Usb = nullptr;                 // owned
    std::vector<_USBDEVICE> UsbDevices;       // the USB devices kept by the last collection
    std::vector<AnsiString> UsbPortPaths;     // the port path of each, at the same index
    HMACHINE Machine = nullptr;               // connection of the current tree build
    _DEVICE_NODE RootNode;                    // root of the device tree; named after the computer
    std::string WindowsRoot;                  // "C:\" form root of the Windows directory's drive
    _DRIVE_NAME_LETTER LetterScratch;
    std::vector<_DRIVE_NAME_LETTER> Letters;  // every fixed, removable and RAM-disk root
    std::vector<_HARD_DRIVE> Drives;          // the drive list of the current scan
    char MachineName[260] = {};               // "\\" followed by the computer name
    uint8_t SortByPort = 1;                   // 1: drives ordered by port path; 0: appended
    SP_CLASSIMAGELIST_DATA ClassImageList{};
    uint8_t SkipUsb = 0;                      // 1: USB mass-storage disks are dropped
    uint8_t KnownFirmwareOnly = 1;            // 1: disks whose firmware decodes to no customer are dropped
    uint8_t SkipRemovable = 1;                // 1: disks with removable letters or media are dropped
    DiskDevice* Device = nullptr;             // owned; the scan's drive commands
    OS Os;
    std::string OsName;
    std::string OsShortName;
    std::string OsProcessor;
    int32_t OsVersion = 0;
    AnsiString DecodeText;                    // working input of the decoder
    int32_t DecodeCustomerCode = 255;         // working customer code of the decoder
    int32_t DecodeKind = 0;                   // working revision form of the decoder
    EventLogStream EventLog;                  // the open device event log
    std::set<uint32_t> WalkedNodes;           // devnodes met by the current tree walk
    int32_t WalkDepth = 0;                    // level of the nodes being walked

private:
    // The second half of AddDiskDrive: identity, vendor firmware text, customer code, drive line,
    // event log, EEPROM fields and the sorted insertion of the record.
    void FinishDiskDrive(_HARD_DRIVE& drive, const AnsiString& busLabel);
    // One event-log line with the stream's line end, flushed; nothing when the log is not open.
    void LogLine(const std::string& text);

    // What the constructor set up, so that the destructor releases exactly that.
    bool lockReady_ = false;
    bool imageListReady_ = false;
};
