// Devices opened by name: a physical drive ("\\.\PhysicalDriveN") and a volume ("\\.\C:").
// Reading and writing a drive handle moves sectors through the drive's DMA commands, so the
// drive's injected faults and delays apply as they would to any command.
#include <algorithm>

#include "platform/win32/win32_internal.h"

namespace win32::detail {

namespace {

constexpr uint8_t kReadDma = 0xC8, kReadDmaExt = 0x25, kWriteDma = 0xCA, kWriteDmaExt = 0x35;
constexpr uint8_t kFlushCache = 0xE7, kFlushCacheExt = 0xEA;
constexpr uint8_t kStatusErr = 0x01;
constexpr uint8_t kErrorUnc = 0x40, kErrorIdnf = 0x10;
// Sectors per command of a raw transfer.
constexpr uint64_t kChunkSectors48 = 0x8000, kChunkSectors28 = 0x80;
// Time a raw transfer allows each command, as the disk driver does.
constexpr uint32_t kRawTimeoutSeconds = 60;

// The Windows error of a failed drive command.
DWORD ErrorOfReply(const sim::AtaReply& reply) {
    if (reply.timedOut) return ERROR_SEM_TIMEOUT;
    if ((reply.current.command & kStatusErr) == 0) return 0;
    if ((reply.current.features & kErrorUnc) != 0) return ERROR_CRC;
    if ((reply.current.features & kErrorIdnf) != 0) return ERROR_SECTOR_NOT_FOUND;
    return ERROR_IO_DEVICE;
}

sim::AtaCommand MediumCommand(const sim::DriveConfig& config, bool write, uint64_t lba, uint64_t count) {
    sim::AtaCommand command;
    command.is48 = config.supports48;
    command.timeoutSeconds = kRawTimeoutSeconds;
    command.dir = write ? sim::DataDir::Out : sim::DataDir::In;
    if (command.is48) {
        command.current.command = write ? kWriteDmaExt : kReadDmaExt;
        command.current.count = static_cast<uint8_t>(count);
        command.previous.count = static_cast<uint8_t>(count >> 8);
        command.current.lbaLow = static_cast<uint8_t>(lba);
        command.current.lbaMid = static_cast<uint8_t>(lba >> 8);
        command.current.lbaHigh = static_cast<uint8_t>(lba >> 16);
        command.previous.lbaLow = static_cast<uint8_t>(lba >> 24);
        command.previous.lbaMid = static_cast<uint8_t>(lba >> 32);
        command.previous.lbaHigh = static_cast<uint8_t>(lba >> 40);
        command.current.device = 0x40;
    } else {
        command.current.command = write ? kWriteDma : kReadDma;
        command.current.count = static_cast<uint8_t>(count);
        command.current.lbaLow = static_cast<uint8_t>(lba);
        command.current.lbaMid = static_cast<uint8_t>(lba >> 8);
        command.current.lbaHigh = static_cast<uint8_t>(lba >> 16);
        command.current.device = static_cast<uint8_t>(0x40 | ((lba >> 24) & 0x0F));
    }
    return command;
}

class DiskObject final : public DeviceObject {
public:
    DiskObject(DWORD access, DWORD share, DWORD flags, std::string shareKey, int number)
        : DeviceObject(access, share, flags, std::move(shareKey)), number_(number) {}

    sim::Disk* Disk() override { return sim::TheMachine().FindDisk(number_); }
    DWORD PartitionNumber() const override { return 0; }
    bool Present() override { return Disk() != nullptr; }
    DWORD IoctlError(DWORD code) override {
        sim::Disk* disk = Disk();
        return disk == nullptr ? 0 : disk->IoctlError(code);
    }

    DWORD Read(uint64_t offset, void* buffer, DWORD length, DWORD& done) override {
        return Transfer(false, offset, static_cast<uint8_t*>(buffer), length, done);
    }
    DWORD Write(uint64_t offset, const void* buffer, DWORD length, DWORD& done) override {
        return Transfer(true, offset, static_cast<uint8_t*>(const_cast<void*>(buffer)), length, done);
    }

    DWORD Flush() override {
        sim::Disk* disk = Disk();
        if (disk == nullptr) return ERROR_DEVICE_NOT_CONNECTED;
        sim::AtaCommand command;
        command.is48 = disk->Drive().Config().supports48;
        command.current.command = command.is48 ? kFlushCacheExt : kFlushCache;
        command.current.device = 0x40;
        command.timeoutSeconds = kRawTimeoutSeconds;
        return ErrorOfReply(disk->Drive().Execute(command));
    }

    DWORD SetEnd(uint64_t) override { return ERROR_INVALID_FUNCTION; }
    DWORD Size(uint64_t&) override { return ERROR_INVALID_FUNCTION; }

private:
    // Whole sectors only, as every raw device transfer; a transfer that runs past the end of the
    // medium moves what lies before it.
    DWORD Transfer(bool write, uint64_t offset, uint8_t* data, DWORD length, DWORD& done) {
        done = 0;
        sim::Disk* disk = Disk();
        if (disk == nullptr) return ERROR_DEVICE_NOT_CONNECTED;
        sim::AtaDrive& drive = disk->Drive();
        const sim::DriveConfig& config = drive.Config();
        const uint64_t sectorSize = config.logicalSectorSize;
        if (offset % sectorSize != 0 || length % sectorSize != 0) return ERROR_INVALID_PARAMETER;
        uint64_t lba = offset / sectorSize;
        if (lba >= config.sectors) return 0;
        uint64_t remaining = std::min<uint64_t>(length / sectorSize, config.sectors - lba);
        const uint64_t chunk = config.supports48 ? kChunkSectors48 : kChunkSectors28;
        while (remaining > 0) {
            const uint64_t count = std::min(remaining, chunk);
            sim::AtaCommand command = MediumCommand(config, write, lba, count);
            command.data = data + done;
            command.dataBytes = static_cast<uint32_t>(count * sectorSize);
            const sim::AtaReply reply = drive.Execute(command);
            if (DWORD e = ErrorOfReply(reply)) return e;
            done += reply.bytesTransferred;
            // A command that moved less than asked ends the transfer short.
            if (reply.bytesTransferred < command.dataBytes) break;
            lba += count;
            remaining -= count;
        }
        return 0;
    }

    int number_;
};

// A volume as a device: it answers requests about its disk; its sectors are not reachable here,
// since the volume's files live in a host folder apart from the drive's medium.
class VolumeObject final : public DeviceObject {
public:
    VolumeObject(DWORD access, DWORD share, DWORD flags, std::string shareKey, char letter)
        : DeviceObject(access, share, flags, std::move(shareKey)), letter_(letter) {}

    sim::Disk* Disk() override {
        sim::Volume* volume = sim::TheMachine().FindVolume(letter_);
        if (volume == nullptr || volume->DiskNumber() < 0) return nullptr;
        return sim::TheMachine().FindDisk(volume->DiskNumber());
    }
    DWORD PartitionNumber() const override { return 1; }
    bool Present() override { return sim::TheMachine().FindVolume(letter_) != nullptr; }
    // The volume's own fault first, then that of the disk the request passes on to.
    DWORD IoctlError(DWORD code) override {
        sim::Volume* volume = sim::TheMachine().FindVolume(letter_);
        if (volume == nullptr) return 0;
        if (DWORD e = volume->IoctlError(code)) return e;
        sim::Disk* disk = Disk();
        return disk == nullptr ? 0 : disk->IoctlError(code);
    }

    DWORD Read(uint64_t, void*, DWORD, DWORD& done) override {
        done = 0;
        return ERROR_INVALID_FUNCTION;
    }
    DWORD Write(uint64_t, const void*, DWORD, DWORD& done) override {
        done = 0;
        return ERROR_INVALID_FUNCTION;
    }
    DWORD Flush() override { return Present() ? 0 : ERROR_DEVICE_NOT_CONNECTED; }
    DWORD SetEnd(uint64_t) override { return ERROR_INVALID_FUNCTION; }
    DWORD Size(uint64_t&) override { return ERROR_INVALID_FUNCTION; }

private:
    char letter_;
};

}  // namespace

DWORD OpenDevice(const ResolvedPath& path, DWORD access, DWORD share, DWORD flags,
                 std::shared_ptr<IoObject>& device) {
    std::shared_ptr<IoObject> object;
    if (path.kind == ResolvedPath::Kind::Disk) {
        sim::Disk* disk = sim::TheMachine().FindDisk(path.diskNumber);
        if (disk == nullptr) return ERROR_FILE_NOT_FOUND;
        if (DWORD e = disk->OpenError()) return e;
        object = std::make_shared<DiskObject>(access, share, flags, path.shareKey, path.diskNumber);
    } else if (path.kind == ResolvedPath::Kind::Volume) {
        sim::Volume* volume = sim::TheMachine().FindVolume(path.letter);
        if (volume == nullptr) return ERROR_FILE_NOT_FOUND;
        if (DWORD e = volume->OpenError()) return e;
        object = std::make_shared<VolumeObject>(access, share, flags, path.shareKey, path.letter);
    } else if (path.kind == ResolvedPath::Kind::Device) {
        if (DWORD e = OpenTreeDevice(path, access, share, flags, object)) return e;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (DWORD e = object->Register()) return e;
    device = std::move(object);
    return 0;
}

}  // namespace win32::detail
