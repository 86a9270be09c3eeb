// Devices opened by name: a physical drive ("\\.\PhysicalDriveN") and a volume ("\\.\C:").
// Reading and writing a drive handle moves sectors as DMA commands down the disk's driver stack
// (the route "raw"), so the drive's injected faults and delays and the stack's own faults apply as
// they would to a pass-through request; positioning and reading the handle meet the disk's raw
// handle faults.
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/sim/DriverStack.h"
#include "platform/win32/win32_internal.h"

namespace win32::detail {

namespace {

namespace ata = sim::ata;

// Sectors per command of a raw transfer.
constexpr uint64_t kChunkSectors48 = 0x8000, kChunkSectors28 = 0x80;
// Time a raw transfer allows each command, as the disk driver does.
constexpr uint32_t kRawTimeoutSeconds = 60;

// The Windows error of a drive command that ended with an error.
DWORD ErrorOfReply(const sim::AtaReply& reply) {
    if ((reply.current.command & ata::kStatusErr) == 0) return 0;
    if ((reply.current.features & ata::kErrorUnc) != 0) return ERROR_CRC;
    if ((reply.current.features & ata::kErrorIdnf) != 0) return ERROR_SECTOR_NOT_FOUND;
    return ERROR_IO_DEVICE;
}

sim::AtaCommand MediumCommand(const sim::DriveConfig& config, bool write, uint64_t lba, uint64_t count) {
    sim::AtaCommand command;
    command.is48 = config.supports48;
    command.timeoutSeconds = kRawTimeoutSeconds;
    command.dir = write ? sim::DataDir::Out : sim::DataDir::In;
    command.current.command = command.is48 ? (write ? ata::kWriteDmaExt : ata::kReadDmaExt)
                                           : (write ? ata::kWriteDma : ata::kReadDma);
    command.current.device = ata::kDeviceLba;
    ata::PutLba(command.current, command.previous, command.is48, lba);
    ata::PutCount(command.current, command.previous, command.is48, count);
    return command;
}

// One command down the disk's driver stack as a raw transfer: the stack's refusal or fault, a
// timeout, or the drive's error. `reported` receives an injected bytes-returned count.
DWORD RunRaw(sim::Disk& disk, const sim::AtaCommand& command, sim::AtaReply& reply,
             std::optional<uint32_t>& reported) {
    sim::DriverStack& stack = disk.Stack();
    if (DWORD e = stack.Admit(sim::Route::Raw)) return e;
    const sim::StackOutcome outcome = stack.RunAta(sim::Route::Raw, command, reply);
    if (outcome.error != 0) return outcome.error;
    reported = outcome.bytesReturned;
    return ErrorOfReply(reply);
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
        command.current.command = command.is48 ? ata::kFlushCacheExt : ata::kFlushCache;
        command.current.device = ata::kDeviceLba;
        command.timeoutSeconds = kRawTimeoutSeconds;
        sim::AtaReply reply;
        std::optional<uint32_t> reported;
        return RunRaw(*disk, command, reply, reported);
    }

    DWORD SetEnd(uint64_t) override { return ERROR_INVALID_FUNCTION; }
    DWORD Size(uint64_t&) override { return ERROR_INVALID_FUNCTION; }

    sim::FileFaultEffect PositionFault(uint64_t target) override {
        sim::Disk* disk = Disk();
        return disk == nullptr ? sim::FileFaultEffect{} : disk->RawFault(sim::FileOp::Seek, target, 0);
    }

private:
    // Whole sectors only, as every raw device transfer; a transfer that runs past the end of the
    // medium moves what lies before it. A "short-read" of the disk ends a read early (in whole
    // sectors) and succeeds; a wrong bytes-returned count of the stack is what the call reports.
    DWORD Transfer(bool write, uint64_t offset, uint8_t* data, DWORD length, DWORD& done) {
        done = 0;
        sim::Disk* disk = Disk();
        if (disk == nullptr) return ERROR_DEVICE_NOT_CONNECTED;
        const sim::DriveConfig& config = disk->Drive().Config();
        const uint64_t sectorSize = config.logicalSectorSize;
        if (offset % sectorSize != 0 || length % sectorSize != 0) return ERROR_INVALID_PARAMETER;
        uint64_t lba = offset / sectorSize;
        if (lba >= config.sectors) return 0;
        uint64_t wanted = length;
        if (!write) wanted = std::min(wanted, disk->RawFault(sim::FileOp::Read, offset, length).allowedBytes);
        uint64_t remaining = std::min<uint64_t>(wanted / sectorSize, config.sectors - lba);
        const uint64_t chunk = config.supports48 ? kChunkSectors48 : kChunkSectors28;
        while (remaining > 0) {
            const uint64_t count = std::min(remaining, chunk);
            sim::AtaCommand command = MediumCommand(config, write, lba, count);
            command.data = data + done;
            command.dataBytes = static_cast<uint32_t>(count * sectorSize);
            sim::AtaReply reply;
            std::optional<uint32_t> reported;
            if (DWORD e = RunRaw(*disk, command, reply, reported)) return e;
            if (reported) {
                done = static_cast<DWORD>(std::min<uint64_t>(uint64_t{done} + *reported, length));
                break;
            }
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
