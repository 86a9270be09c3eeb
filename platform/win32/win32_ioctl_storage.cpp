// The disk and storage queries: drive geometry, length and device number. A volume answers for
// the disk it lies on.
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace win32::detail {

namespace {

template <class Reply>
DWORD Answer(IoctlRequest& request, const Reply& reply) {
    if (request.outSize < sizeof(Reply)) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(request.out, &reply, sizeof(Reply));
    request.returned = sizeof(Reply);
    return 0;
}

}  // namespace

DWORD DiskGeometryRequest(DeviceObject& device, IoctlRequest& request) {
    sim::Disk* disk = device.Disk();
    if (disk == nullptr) return ERROR_INVALID_FUNCTION;
    const sim::Geometry geometry = disk->DriveGeometry();
    DISK_GEOMETRY reply{};
    reply.Cylinders.QuadPart = geometry.cylinders;
    reply.MediaType = static_cast<MEDIA_TYPE>(geometry.mediaType);
    reply.TracksPerCylinder = geometry.tracksPerCylinder;
    reply.SectorsPerTrack = geometry.sectorsPerTrack;
    reply.BytesPerSector = geometry.bytesPerSector;
    return Answer(request, reply);
}

// The medium's length in bytes: the drive's sectors, not the geometry's rounded product.
DWORD DiskLengthRequest(DeviceObject& device, IoctlRequest& request) {
    sim::Disk* disk = device.Disk();
    if (disk == nullptr) return ERROR_INVALID_FUNCTION;
    const sim::DriveConfig& config = disk->Drive().Config();
    GET_LENGTH_INFORMATION reply{};
    reply.Length.QuadPart = static_cast<LONGLONG>(config.sectors * config.logicalSectorSize);
    return Answer(request, reply);
}

DWORD DeviceNumberRequest(DeviceObject& device, IoctlRequest& request) {
    sim::Disk* disk = device.Disk();
    if (disk == nullptr) return ERROR_INVALID_FUNCTION;
    STORAGE_DEVICE_NUMBER reply{};
    reply.DeviceType = FILE_DEVICE_DISK;
    reply.DeviceNumber = static_cast<DWORD>(disk->Number());
    reply.PartitionNumber = device.PartitionNumber();
    return Answer(request, reply);
}

}  // namespace win32::detail
