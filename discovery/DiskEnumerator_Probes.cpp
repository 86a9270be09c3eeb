// DiskEnumerator: device interface paths from instance IDs, the SCSI address of a path, the
// re-enumeration that opens every scan, the storage device descriptor and the bus-type names,
// the map from drive letters to physical drives, and the padding of a short text. Each probe
// opens what it needs and closes it again before it returns.
#include <cstring>

#include "discovery/DiskEnumerator.h"

namespace {

// The path of an interface: "\\?\", the instance ID with every backslash and slash made '#',
// then the suffix.
std::string InterfacePath(std::string instanceId, const char* suffix) {
    for (char& c : instanceId) {
        if (c == '\\' || c == '/') c = '#';
    }
    return "\\\\?\\" + instanceId + suffix;
}

HANDLE OpenDevice(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The physical drive number of an open device.
bool DeviceNumber(HANDLE device, DWORD& number) {
    STORAGE_DEVICE_NUMBER value;
    std::memset(&value, 0, sizeof value);
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &value, sizeof value, &returned,
                         nullptr)) {
        return false;
    }
    number = value.DeviceNumber;
    return true;
}

std::string PhysicalDriveText(DWORD number) {
    return Format("%s%d", "\\\\.\\PhysicalDrive", static_cast<int>(number)).str();
}

}  // namespace

const char* BusTypeName(int busType) {
    static const char* const kNames[] = {"Unknown", "SCSI", "ATAPI", "ATA",  "1394", "SSA", "FIBRE", "USB",
                                         "RAID",    "iSCSI", "SAS",  "SATA", "SD",   "MMC", "MAX"};
    if (busType >= 0 && busType < static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[busType];
    if (busType == 127) return "MAX_RESERVED";
    return "Unknown";
}

std::string DiskEnumerator::MakeUsbDevicePath(std::string instanceId) {
    return InterfacePath(std::move(instanceId), "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
}

std::string DiskEnumerator::MakeDiskPath(std::string instanceId) {
    return InterfacePath(std::move(instanceId), "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
}

std::string DiskEnumerator::MakeStoragePortPath(std::string instanceId) {
    return InterfacePath(std::move(instanceId), "#{2accfe60-c130-11d2-b082-00a0c91efb8b}");
}

std::string DiskEnumerator::MakeControllerPath(std::string instanceId) {
    return InterfacePath(std::move(instanceId), "#{4d36e96a-e325-11ce-bfc1-08002be10318}");
}

bool DiskEnumerator::GetScsiAddress(const std::string& path, SCSI_ADDRESS& address, uint16_t& portNumber,
                                    uint16_t& targetId, uint16_t& lun, uint16_t& pathId) {
    // The failure value: 9 in every part, shown as the port path "9-9-9-9".
    auto failed = [&] {
        portNumber = targetId = lun = pathId = 9;
        address.PortNumber = address.PathId = address.TargetId = address.Lun = 9;
    };
    const HANDLE device = OpenDevice(path);
    if (device == INVALID_HANDLE_VALUE) {
        failed();
        return false;
    }
    SCSI_ADDRESS value;
    std::memset(&value, 0, sizeof value);
    value.Length = sizeof value;
    DWORD returned = 0;
    const BOOL ok =
        DeviceIoControl(device, IOCTL_SCSI_GET_ADDRESS, &value, sizeof value, &value, sizeof value, &returned, nullptr);
    CloseHandle(device);
    if (!ok) {
        failed();
        return true;
    }
    // A reply that fills in no address is no address: it gets the failure value too, rather than
    // leaving a record's zeros to read as port 0, target 0.
    if (value.Length == 0) {
        failed();
        return false;
    }
    portNumber = value.PortNumber;
    targetId = value.TargetId;
    lun = value.Lun;
    pathId = value.PathId;
    address = value;
    return true;
}

bool DiskEnumerator::RescanDevices() {
    DEVINST root = 0;
    if (CM_Locate_DevNodeA(&root, nullptr, 0) != CR_SUCCESS) return false;
    return CM_Reenumerate_DevNode(root, 0) == CR_SUCCESS;
}

bool DiskEnumerator::QueryStorageDescriptor(HANDLE device, uint8_t* descriptor256) {
    std::memset(descriptor256, 0, 256);
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    DWORD returned = 0;
    return DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor256, 256, &returned,
                           nullptr) != FALSE;
}

bool DiskEnumerator::CollectDriveLetters() {
    const DWORD size = GetLogicalDriveStringsA(0, nullptr);
    if (size == 0) return false;
    const HANDLE heap = GetProcessHeap();
    if (heap == nullptr) return false;
    char* block = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size));
    if (block == nullptr) return false;
    struct Release {
        HANDLE heap;
        char* block;
        ~Release() { HeapFree(heap, 0, block); }
    } release{heap, block};

    GetLogicalDriveStringsA(size, block);
    Letters.clear();
    // The roots follow one another, each ended by a zero; an empty one ends the list. Nothing is
    // read past the block, whatever the second call wrote.
    for (size_t at = 0; at < size && block[at] != '\0';) {
        const size_t length = strnlen(block + at, size - at);
        const std::string root(block + at, length);
        const UINT type = GetDriveTypeA(root.c_str());
        if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
            MapLetterToPhysicalDrive(root, static_cast<int>(type));
        }
        at += length + 1;
    }
    return true;
}

bool DiskEnumerator::MapLetterToPhysicalDrive(const std::string& root, int driveType) {
    const HANDLE volume = OpenDevice("\\\\.\\" + root.substr(0, 2));
    if (volume == INVALID_HANDLE_VALUE) return false;
    DWORD number = 0;
    const bool ok = DeviceNumber(volume, number);
    CloseHandle(volume);
    if (!ok) return false;
    LetterScratch.PhysicalDrivePath = PhysicalDriveText(number);
    LetterScratch.Root = root;
    LetterScratch.DriveType = driveType;
    Letters.push_back(LetterScratch);
    return true;
}

int DiskEnumerator::GetPhysicalDrivePath(std::string& out, std::string devicePath) {
    out.clear();
    const HANDLE device = OpenDevice(devicePath);
    if (device == INVALID_HANDLE_VALUE) return 0;
    DWORD number = 0;
    const bool ok = DeviceNumber(device, number);
    CloseHandle(device);
    if (!ok) return 0;
    out = PhysicalDriveText(number);
    return 1;
}

void DiskEnumerator::PadRight(AnsiString& text, int length, char fill) {
    while (text.Length() < length) text += AnsiString(fill);
}
