// DiskEnumerator::AddDiskDrive, first half: the disk's device path and the duplicate test, the
// controller and disk data from the device tree, the controller path and SCSI addresses, the
// drive letters and the rules that drop a disk, the bus label, the port path, the first title,
// the legacy IDE channel, the capacity and the vendor-name match.
#include <cstring>

#include "brand/BrandValues.h"
#include "discovery/DiskEnumerator.h"
#include "discovery/PropertyNumber.h"

namespace {

// Uses at(), so a node with too few properties throws std::out_of_range. Outside the try blocks,
// that exception leaves AddDiskDrive.
const std::string& Property(const _DEVICE_NODE& node, int position) { return node.Properties.at(position).Value; }

// The port text: port number, target id, LUN and path id in decimal, joined by "-".
std::string PortText(const _HARD_DRIVE& drive) {
    // For example, port 2, target 0, LUN 0 and path 1 give "2-0-0-1". A failed GetScsiAddress
    // leaves 9 in every part and gives "9-9-9-9".
    return Format("%d-%d-%d-%d", drive.PortNumber, drive.TargetId, drive.Lun, drive.PathId).str();
}

// A text of the storage descriptor at `offset` (0: absent), up to its zero or the buffer's end.
std::string DescriptorText(const uint8_t* descriptor, DWORD offset) {
    // An offset of 0 means the text is absent, and an offset at or past 256 lies outside the
    // buffer. The strnlen bound stops an unterminated text at the buffer's end: at offset 250, at
    // most 6 bytes are read.
    if (offset == 0 || offset >= 256) return "";
    const char* text = reinterpret_cast<const char*>(descriptor) + offset;
    return std::string(text, strnlen(text, 256 - offset));
}

// Closes a device handle at the end of the scope, also when an exception leaves it.
class DeviceHold {
public:
    explicit DeviceHold(HANDLE handle) : handle_(handle) {}
    ~DeviceHold() { Close(); }
    // Marks the handle invalid after closing it, so that an explicit Close followed by the
    // destructor closes it only once.
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

private:
    HANDLE handle_;
};

std::string Upper(const std::string& text) { return UpperCase(AnsiString(text)).str(); }
std::string Trimmed(const std::string& text) { return Trim(AnsiString(text)).str(); }

}  // namespace

// Returns true on every path that ends without an exception: when the disk is added, when a
// duplicate is refreshed and when the disk is dropped. The result therefore never tells whether a
// record was added.
bool DiskEnumerator::AddDiskDrive(const _DEVICE_NODE& controller, int childIndex) {
    // 1-3. Timestamp, path text and the duplicate test.
    const std::string timestamp = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()).str();
    // Without a valid child, DevicePath stays empty. The physical-drive lookup then opens nothing,
    // and the call returns with no record.
    const bool haveDisk = childIndex >= 0 && static_cast<size_t>(childIndex) < controller.Children.size();
    std::string pathText;
    try {
        if (haveDisk) {
            pathText = MakeDiskPath(Property(controller.Children[static_cast<size_t>(childIndex)],
                                             NodeProperty::DeviceInstance));
        }
    } catch (...) {
        // This placeholder never equals a MakeDiskPath result, which always starts with "\\?\".
        // The duplicate test therefore cannot match it.
        pathText = "Get Device Path Exception";
    }
    // A disk already in this scan's list is only marked present and logged, so each disk yields at
    // most one record. Paths are compared trimmed.
    for (_HARD_DRIVE& known : Drives) {
        if (Trimmed(pathText) == Trimmed(known.DevicePath)) {
            known.Present = 1;
            LogLine(timestamp + " : " + pathText);
            return true;
        }
    }

    // 4-5. A fresh record.
    _HARD_DRIVE drive;
    InitHardDrive(drive);
    drive.OsVersion = OsVersion;
    drive.OsName = OsName;
    drive.OsShortName = OsShortName;
    drive.OsProcessor = OsProcessor;
    drive.Present = 1;

    // 6-8. The controller.
    drive.ControllerDevInst = controller.DevInst;
    drive.ControllerName = controller.Name;
    drive.ControllerInstanceId = Property(controller, NodeProperty::DeviceInstance);
    drive.ControllerService = Property(controller, NodeProperty::Service);
    drive.ControllerClass = Property(controller, NodeProperty::Class);
    drive.ControllerEnumerator = Property(controller, NodeProperty::EnumeratorName);
    drive.ControllerLocation = Property(controller, NodeProperty::Location);
    drive.ControllerDescription = Property(controller, NodeProperty::Description);
    drive.ControllerProperties = controller.Properties;
    int32_t number = 0;
    // The low byte of the address becomes the IDE channel. For example, address 0x0101 gives
    // channel 1.
    if (discovery::PropertyNumber(controller.Properties.at(NodeProperty::DeviceAddress), number)) {
        drive.ControllerAddressValid = 1;
        drive.ControllerAddress = number;
        drive.IdeChannel = static_cast<uint8_t>(number & 0xFF);
    } else {
        drive.ControllerAddressValid = 0;
        drive.IdeChannel = 0;
    }
    // Reset before parsing, so a failed parse leaves the number 0 with its flag 0.
    drive.ControllerUiNumberValid = 0;
    drive.ControllerUiNumber = 0;
    if (discovery::PropertyNumber(controller.Properties.at(NodeProperty::UiNumber), number)) {
        drive.ControllerUiNumberValid = 1;
        drive.ControllerUiNumber = number;
    }

    // 9-10. The controller path (the storage-port form for the listed RAID adapters) and its
    // SCSI address.
    const std::string controllerClass = Upper(Trimmed(drive.ControllerClass));
    const std::string& id = drive.ControllerInstanceId;
    // The class and the service are compared upper-cased, but the instance ID is searched
    // case-sensitively. All four conditions must hold, or the plain controller form is used.
    const bool storagePort = controllerClass == "SCSIADAPTER" &&
                             Upper(drive.ControllerService).find("MEGASAS") != std::string::npos &&
                             id.find("VEN_1000") != std::string::npos &&
                             (id.find("DEV_0079") != std::string::npos || id.find("DEV_005B") != std::string::npos);
    drive.ControllerPath = storagePort ? MakeStoragePortPath(id) : MakeControllerPath(id);
    // The result is ignored. On failure, every part of the controller's address holds 9.
    GetScsiAddress(drive.ControllerPath, drive.ControllerScsiAddress, drive.ControllerPortNumber,
                   drive.ControllerTargetId, drive.ControllerLun, drive.ControllerPathId);

    // 11. The disk.
    if (haveDisk) {
        const _DEVICE_NODE& disk = controller.Children[static_cast<size_t>(childIndex)];
        drive.DiskDevInst = disk.DevInst;
        drive.DiskName = disk.Name;
        drive.DiskInstanceId = Property(disk, NodeProperty::DeviceInstance);
        // Built the same way as pathText, so a later call for this disk meets it in the duplicate
        // test.
        drive.DevicePath = MakeDiskPath(drive.DiskInstanceId);
        drive.DiskEnumeratorName = Property(disk, NodeProperty::EnumeratorName);
        drive.FriendlyName = Property(disk, NodeProperty::FriendlyName);
        drive.DiskProperties = disk.Properties;
        drive.DiskAddressValid = 0;
        drive.DiskAddress = 0;
        if (discovery::PropertyNumber(disk.Properties.at(NodeProperty::DeviceAddress), number)) {
            drive.DiskAddressValid = 1;
            drive.DiskAddress = number;
        }
        drive.DiskUiNumberValid = 0;
        drive.DiskUiNumber = 0;
        if (discovery::PropertyNumber(disk.Properties.at(NodeProperty::UiNumber), number)) {
            drive.DiskUiNumberValid = 1;
            drive.DiskUiNumber = number;
        }
        // Set for every disk. The drive line later uses it to choose A0 over B0 when IDE ports
        // were found.
        drive.IsMaster = 1;
        drive.DiskLocation = Property(disk, NodeProperty::Location);
        drive.DiskDescription = Property(disk, NodeProperty::Description);
    }

    // 12-14. Drive letters.
    if (!CollectDriveLetters()) return true;
    if (Letters.empty()) return true;
    GetPhysicalDrivePath(drive.PhysicalDrivePath, drive.DevicePath);
    if (drive.PhysicalDrivePath.empty()) return true;
    drive.DriveLetters.clear();
    bool systemDrive = false;
    // Letters are matched by their "\\.\PhysicalDriveN" text. With SkipRemovable on, a single
    // removable letter drops the whole disk, even after earlier letters were kept.
    for (const _DRIVE_NAME_LETTER& letter : Letters) {
        if (letter.PhysicalDrivePath != drive.PhysicalDrivePath) continue;
        if (letter.Root == WindowsRoot) systemDrive = true;
        if (SkipRemovable == 1 && letter.DriveType == DRIVE_REMOVABLE) return true;
        drive.DriveLetters.push_back(letter.Root);
    }
    drive.IsSystemDrive = systemDrive ? 1 : 0;

    // 15-16. The storage device descriptor and the bus label it gives.
    AnsiString busLabel;
    uint8_t descriptor[256] = {};
    bool descriptorRead = false;
    const HANDLE physical = CreateFileA(drive.PhysicalDrivePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (physical != INVALID_HANDLE_VALUE) {
        DeviceHold hold(physical);
        try {
            // After a failed query, the controller path returns to the plain controller form,
            // undoing the storage-port choice. The port path then comes from the disk's own SCSI
            // address, and busLabel stays empty.
            if (!QueryStorageDescriptor(physical, descriptor)) {
                drive.ControllerPath = MakeControllerPath(drive.ControllerInstanceId);
                GetScsiAddress(drive.DevicePath, drive.ScsiAddress, drive.PortNumber, drive.TargetId, drive.Lun,
                               drive.PathId);
                drive.PortPath = drive.PortPathText = PortText(drive);
            } else {
                descriptorRead = true;
                STORAGE_DEVICE_DESCRIPTOR header;
                std::memcpy(&header, descriptor, sizeof header);
                // The label follows the descriptor's bus type; for example, bus type 11 gives
                // "SATA". The refinements below compare exact, case-sensitive texts.
                busLabel = BusTypeName(static_cast<int>(header.BusType));
                try {
                    if (busLabel == "RAID") {
                        if (Property(controller, NodeProperty::Manufacturer) == "Intel") busLabel = "RAID-Intel";
                    } else if (busLabel == "SATA") {
                        if (drive.ControllerService == "SI3124") {
                            busLabel = "SCSI";
                        } else if (drive.DiskEnumeratorName == "SCSI") {
                            busLabel = "SAS";
                        }
                    }
                } catch (...) {
                }
            }
            // QueryStorageDescriptor zeroes the buffer first. After a failed query, RemovableMedia
            // therefore reads 0 and the disk is kept.
            hold.Close();
            drive.RemovableMedia = descriptor[offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia)] != 0 ? 1 : 0;
            if (SkipRemovable == 1 && drive.RemovableMedia == 1) return true;
        } catch (...) {
        }
    }

    // 17. Second classification, by the controller's class and the disk's enumerator.
    if (controllerClass == "SCSIADAPTER" && drive.DiskEnumeratorName == "SCSI") {
        // For a SCSI adapter with a SCSI-enumerated disk, any label other than SAS, RAID or
        // RAID-Intel is replaced, including the empty label left by a failed descriptor read. An
        // HDC controller forces ATA whatever the descriptor said.
        if (busLabel != "SAS" && busLabel != "RAID" && busLabel != "RAID-Intel") {
            busLabel = drive.ControllerService == "SI3124" ? "SCSI" : "SAS";
        }
    } else if (controllerClass == "HDC" && drive.DiskEnumeratorName == "SCSI") {
        busLabel = "ATA";
    }

    // 18. The descriptor's texts.
    if (descriptorRead) {
        try {
            STORAGE_DEVICE_DESCRIPTOR header;
            std::memcpy(&header, descriptor, sizeof header);
            // Read only from a descriptor that was read. Otherwise both fields keep the values
            // InitHardDrive gave them.
            drive.StorageRevision = Trimmed(DescriptorText(descriptor, header.ProductRevisionOffset));
            drive.StorageSerialNumber = Trimmed(DescriptorText(descriptor, header.SerialNumberOffset));
        } catch (...) {
        }
    }

    // 19. A bus the system has no name for.
    if (Trim(busLabel) == "Unknown") return true;

    // 20-22. Bus and port path.
    if (Upper(Trimmed(drive.ControllerService)) == "USBSTOR") {
        // Disks are recognised as USB storage by the controller's USBSTOR service, not by the bus
        // label. The port path is taken from the first USB device whose driver key equals the
        // controller's Driver property. If none matches, PortPath stays empty.
        if (SkipUsb == 1) return true;
        drive.BusType = "USB";
        drive.ControllerPath = MakeUsbDevicePath(drive.ControllerInstanceId);
        const std::string& driverKey = Property(controller, NodeProperty::Driver);
        for (size_t i = 0; i < UsbDevices.size(); ++i) {
            if (UsbDevices[i].DriverKey != driverKey) continue;
            drive.UsbNode = UsbDevices[i];
            if (i < UsbPortPaths.size()) drive.PortPath = drive.PortPathText = UsbPortPaths[i].str();
            break;
        }
    } else {
        // A disk whose descriptor reports USB is dropped under SkipUsb too. BusType can be empty
        // when no label was set.
        if (Trim(busLabel) == "USB" && SkipUsb == 1) return true;
        drive.BusType = busLabel.str();
        GetScsiAddress(drive.DevicePath, drive.ScsiAddress, drive.PortNumber, drive.TargetId, drive.Lun, drive.PathId);
        drive.PortPath = drive.PortPathText = PortText(drive);
    }
    // Insertion sorts port paths in byte order, so "10-0-0-0" comes before "2-0-0-0", and
    // "9-9-9-9" follows every path that starts with 0 to 8.
    if (drive.PortPath.empty()) drive.PortPath = drive.PortPathText = "9-9-9-9";

    // 23. First title.
    if (!drive.StorageRevision.empty()) {
        // This title is kept only when IDENTIFY gives no model number; otherwise FinishDiskDrive
        // replaces it.
        drive.Title = Format("%s : %s - %s [%s]", drive.PortPath, drive.FriendlyName, drive.StorageRevision,
                             drive.BusType).str();
    } else {
        drive.Title = Format("%s : %s [%s]", drive.PortPath, drive.FriendlyName, drive.BusType).str();
    }

    // 24-25. Legacy IDE channel; fresh task files.
    drive.IdeChannelValid = 0;
    drive.IdeChannelNumber = 0;
    drive.IdePortsFound = 0;
    drive.IdeCommandBase = 0;
    drive.IdeControlBase = 0;
    drive.IdeControlPortCount = 0;
    drive.BusMasterFound = 0;
    drive.BusMasterBase = 0;
    drive.BusMasterLength = 0;
    // Fills the IDE fields just zeroed from the controller. IdePortsFound later picks the drive
    // line's port form.
    FillIdeChannelInfo(drive, controller);
    drive.CurrentTaskFile = IDEREGS{};
    drive.PreviousTaskFile = IDEREGS{};

    // 26. Capacity from the drive geometry.
    try {
        DISK_GEOMETRY geometry;
        std::memset(&geometry, 0, sizeof geometry);
        // The first cast makes the whole product 64-bit. For example, 1000 cylinders × 255 tracks
        // × 63 sectors × 512 bytes gives 8,225,280,000. Any result other than 1 leaves the
        // capacity 0.
        if (Device->CapacityClass(AnsiString(drive.DevicePath), &geometry, &drive.NominalCapacity) == 1) {
            drive.CapacityBytes = static_cast<uint64_t>(geometry.Cylinders.QuadPart) * geometry.TracksPerCylinder *
                                  geometry.SectorsPerTrack * geometry.BytesPerSector;
        } else {
            drive.CapacityBytes = 0;
        }
    } catch (...) {
        drive.CapacityBytes = 0;
    }

    // 27. Vendor name in the device path.
    drive.KnownVendor = 0;
    // Each vendor name is matched upper-cased and trimmed, and the first hit stops the search.
    // KnownVendor later allows the firmware-name request for a non-rotating drive.
    const std::string path = Upper(Trimmed(drive.DevicePath));
    for (const char* vendor : brand::kKnownVendorNames) {
        if (path.find(Upper(Trimmed(vendor))) != std::string::npos) {
            drive.KnownVendor = 1;
            break;
        }
    }

    // FinishDiskDrive can still drop the record under the known-firmware filter. This call returns
    // true even then.
    FinishDiskDrive(drive, busLabel);
    return true;
}
