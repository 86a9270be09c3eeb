// The storage requests answered from the device tree's storage facts: the storage device
// descriptor (IOCTL_STORAGE_QUERY_PROPERTY) and the SCSI address (IOCTL_SCSI_GET_ADDRESS). A
// volume answers for the disk it lies on; a device without a disk answers neither.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/sim/DeviceTree.h"
#include "platform/win32/win32_tree.h"

namespace win32::detail {

namespace {

sim::StorageFacts FactsOf(sim::Disk& disk) {
    if (auto facts = CurrentTree().Storage(disk.Number())) return *facts;
    const sim::DriveConfig& c = disk.Drive().Config();
    return sim::DeriveStorage(disk.Bus(), c.model, c.firmware, c.serial, sim::DiskHardwarePlan{}, disk.Number());
}

void Put32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The descriptor: the fixed part up to RawPropertiesLength, the raw properties, then each text
// with its terminating zero; an absent text has offset 0.
std::vector<uint8_t> DeviceDescriptor(const sim::StorageFacts& f) {
    const size_t fixed = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
    std::vector<uint8_t> bytes(fixed, 0);
    auto append = [&bytes](const void* data, size_t length) {
        const size_t at = bytes.size();
        bytes.resize(at + length);
        if (length) std::memcpy(bytes.data() + at, data, length);
    };
    append(f.rawProperties.data(), f.rawProperties.size());
    auto text = [&](const std::optional<std::string>& t, size_t field) {
        if (!t) return;
        Put32At(bytes, field, static_cast<uint32_t>(bytes.size()));
        append(t->c_str(), t->size() + 1);
    };
    text(f.vendor, offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset));
    text(f.product, offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset));
    text(f.revision, offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset));
    text(f.serial, offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset));
    bytes.resize(std::max(bytes.size(), sizeof(STORAGE_DEVICE_DESCRIPTOR)), 0);
    Put32At(bytes, offsetof(STORAGE_DEVICE_DESCRIPTOR, Version), static_cast<uint32_t>(bytes.size()));
    Put32At(bytes, offsetof(STORAGE_DEVICE_DESCRIPTOR, Size), static_cast<uint32_t>(bytes.size()));
    bytes[offsetof(STORAGE_DEVICE_DESCRIPTOR, DeviceType)] = f.deviceType;
    bytes[offsetof(STORAGE_DEVICE_DESCRIPTOR, DeviceTypeModifier)] = f.deviceTypeModifier;
    bytes[offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia)] = f.removableMedia ? 1 : 0;
    bytes[offsetof(STORAGE_DEVICE_DESCRIPTOR, CommandQueueing)] = f.commandQueueing ? 1 : 0;
    Put32At(bytes, offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType), static_cast<uint32_t>(f.busType));
    Put32At(bytes, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength), static_cast<uint32_t>(f.rawProperties.size()));
    return bytes;
}

}  // namespace

// A query shorter than STORAGE_PROPERTY_QUERY is refused; the device property is copied as far
// as the caller's buffer reaches (Size tells the whole); other properties are not supported.
DWORD StoragePropertyRequest(DeviceObject& device, IoctlRequest& request) {
    if (request.inSize < sizeof(STORAGE_PROPERTY_QUERY)) return ERROR_BAD_LENGTH;
    STORAGE_PROPERTY_QUERY query;
    std::memcpy(&query, request.in, sizeof query);
    sim::Disk* disk = device.Disk();
    if (disk == nullptr) return ERROR_INVALID_FUNCTION;
    if (query.PropertyId != StorageDeviceProperty) return ERROR_NOT_SUPPORTED;
    if (query.QueryType == PropertyExistsQuery) return 0;
    if (query.QueryType != PropertyStandardQuery) return ERROR_INVALID_PARAMETER;
    if (request.outSize < sizeof(STORAGE_DESCRIPTOR_HEADER)) return ERROR_INSUFFICIENT_BUFFER;
    const std::vector<uint8_t> bytes = DeviceDescriptor(FactsOf(*disk));
    const size_t n = std::min<size_t>(request.outSize, bytes.size());
    std::memcpy(request.out, bytes.data(), n);
    request.returned = static_cast<DWORD>(n);
    return 0;
}

DWORD ScsiAddressRequest(DeviceObject& device, IoctlRequest& request) {
    sim::Disk* disk = device.Disk();
    if (disk == nullptr) return ERROR_INVALID_FUNCTION;
    if (request.outSize < sizeof(SCSI_ADDRESS)) return ERROR_INSUFFICIENT_BUFFER;
    const sim::ScsiAddressPlan a = FactsOf(*disk).scsiAddress;
    SCSI_ADDRESS reply{};
    reply.Length = a.length;
    reply.PortNumber = a.port;
    reply.PathId = a.path;
    reply.TargetId = a.target;
    reply.Lun = a.lun;
    std::memcpy(request.out, &reply, sizeof reply);
    request.returned = sizeof reply;
    return 0;
}

}  // namespace win32::detail
