// Fuzz target: a request handed to DeviceIoControl on a simulated disk. The input chooses the
// disk's bus (each bus has its own driver stack and routes), the request code among the
// pass-through, S.M.A.R.T., miniport and storage requests, the output size and the input
// bytes; the request goes to the disk's handle as the system would send it.
//
// A direct request carries a data pointer. The caller owns that memory and says how long it
// is; the target points it at a buffer of exactly the length the request claims (up to 64 KiB;
// a longer claim is cut to that), so that what the simulation does with it is checked against
// a real allocation. A null pointer stays null: the layer must refuse it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/sim/VendorChannel.h"
#include "platform/win32/win32.h"

namespace {

constexpr sim::BusType kBuses[] = {sim::BusType::Sata, sim::BusType::Usb,  sim::BusType::Sas, sim::BusType::Scsi,
                                   sim::BusType::Raid, sim::BusType::Nvme, sim::BusType::Ide};
constexpr DWORD kCodes[] = {
    IOCTL_IDE_PASS_THROUGH,     IOCTL_ATA_PASS_THROUGH,          IOCTL_ATA_PASS_THROUGH_DIRECT,
    IOCTL_SCSI_PASS_THROUGH,    IOCTL_SCSI_PASS_THROUGH_DIRECT,  IOCTL_SCSI_MINIPORT,
    SMART_GET_VERSION,          SMART_SEND_DRIVE_COMMAND,        SMART_RCV_DRIVE_DATA,
    IOCTL_STORAGE_QUERY_PROPERTY, IOCTL_SCSI_GET_ADDRESS,        IOCTL_DISK_GET_DRIVE_GEOMETRY,
    IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, IOCTL_DISK_GET_LENGTH_INFO, IOCTL_STORAGE_GET_DEVICE_NUMBER,
};
constexpr size_t kLargestData = 64 * 1024;
constexpr size_t kDataBufferAt = 24;    // both direct layouts, 64-bit shape
constexpr size_t kAtaDirectLength = 8;  // DataTransferLength of ATA_PASS_THROUGH_DIRECT
constexpr size_t kScsiDirectLength = 12;

// One small disk, number 0, on bus `bus` of the list; a brand drive on every other bus.
std::shared_ptr<sim::Machine> SmallMachine(size_t bus) {
    sim::DriveConfig drive;
    drive.sectors = 4096;
    if (bus % 2 == 0) drive.vendor = sim::BrambleVendor();
    return sim::MachineBuilder().Disk(0, kBuses[bus], drive).Build();
}

// Points the data pointer of a direct request at `data`, sized to the length the request claims.
void AttachData(std::vector<uint8_t>& request, size_t lengthAt, std::vector<uint8_t>& data) {
    if (request.size() < kDataBufferAt + sizeof(void*)) return;
    void* pointer = nullptr;
    std::memcpy(&pointer, request.data() + kDataBufferAt, sizeof pointer);
    if (pointer == nullptr) return;
    ULONG length = 0;
    std::memcpy(&length, request.data() + lengthAt, sizeof length);
    length = static_cast<ULONG>(std::min<size_t>(length, kLargestData));
    std::memcpy(request.data() + lengthAt, &length, sizeof length);
    data.assign(length, 0xA5);
    pointer = data.data();
    std::memcpy(request.data() + kDataBufferAt, &pointer, sizeof pointer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::UseVirtualClock();
    fuzz::Input input(bytes, size);
    const size_t bus = input.Take<uint8_t>() % std::size(kBuses);
    const DWORD code = kCodes[input.Take<uint8_t>() % std::size(kCodes)];
    const size_t outSize = input.Take<uint16_t>() % (kLargestData + 1024);
    const bool oneBuffer = (input.Take<uint8_t>() & 1) != 0;
    std::vector<uint8_t> request = input.Rest();

    // A fresh machine for every input, so that no drive state (a password set, sectors
    // written) carries from one input to the next.
    sim::ScopedMachine machine(SmallMachine(bus));
    const HANDLE handle = CreateFileA("\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;

    std::vector<uint8_t> data;
    if (code == IOCTL_ATA_PASS_THROUGH_DIRECT) AttachData(request, kAtaDirectLength, data);
    if (code == IOCTL_SCSI_PASS_THROUGH_DIRECT) AttachData(request, kScsiDirectLength, data);
    const DWORD inSize = static_cast<DWORD>(request.size());
    std::vector<uint8_t> out(oneBuffer ? 0 : outSize, 0xCF);
    if (oneBuffer) request.resize(std::max<size_t>(request.size(), outSize), 0xCF);
    DWORD returned = 0;
    DeviceIoControl(handle, code, request.empty() ? nullptr : request.data(), inSize,
                    oneBuffer ? (request.empty() ? nullptr : request.data()) : (out.empty() ? nullptr : out.data()),
                    static_cast<DWORD>(outSize), &returned, nullptr);
    CloseHandle(handle);
    return 0;
}
