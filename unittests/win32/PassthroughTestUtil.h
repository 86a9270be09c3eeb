// Requests of the pass-through routes built byte by byte from their published layouts (the
// buffered requests in their 32-bit offset layouts, the direct ones and the LSILOGIC sense
// address in their 64-bit shapes), a machine with one disk per bus, and a caller of
// DeviceIoControl that keeps the request and its answer together.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"

namespace pttest {

// A task file in IDEREGS order.
struct TaskFile {
    uint8_t features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0, reserved = 0;
    void Put(uint8_t* p) const {
        const uint8_t b[8] = {features, count, lbaLow, lbaMid, lbaHigh, device, command, reserved};
        std::memcpy(p, b, 8);
    }
};

// One ATA command with its direction and data length.
struct Command {
    TaskFile current, previous;
    bool is48 = false;
    int dir = 2;          // 0 out, 1 in, 2 none
    uint32_t length = 0;
    uint8_t protocol = 3; // SAT protocol
};

// IDENTIFY DEVICE, 28-bit, PIO data-in of 512 bytes; on SCSI routes its count byte carries the
// one block it moves (the system does so for commands whose count is 0).
inline Command Identify(bool satCount = false) {
    Command c;
    c.current.command = 0xEC;
    c.current.count = satCount ? 1 : 0;
    c.dir = 1;
    c.length = 512;
    c.protocol = 4;
    return c;
}

// READ DMA EXT of `count` sectors at a 48-bit LBA.
inline Command ReadDmaExt(uint64_t lba, uint16_t count) {
    Command c;
    c.current.count = static_cast<uint8_t>(count);
    c.previous.count = static_cast<uint8_t>(count >> 8);
    c.current.lbaLow = static_cast<uint8_t>(lba);
    c.current.lbaMid = static_cast<uint8_t>(lba >> 8);
    c.current.lbaHigh = static_cast<uint8_t>(lba >> 16);
    c.previous.lbaLow = static_cast<uint8_t>(lba >> 24);
    c.previous.lbaMid = static_cast<uint8_t>(lba >> 32);
    c.previous.lbaHigh = static_cast<uint8_t>(lba >> 40);
    c.current.device = 0x40;
    c.current.command = 0x25;
    c.is48 = true;
    c.dir = 1;
    c.length = count * 512u;
    c.protocol = 6;
    return c;
}

inline void Put16(std::vector<uint8_t>& r, std::size_t at, uint32_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& r, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(std::vector<uint8_t>& r, std::size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& r, std::size_t at) {
    return uint32_t{r[at]} | uint32_t{r[at + 1]} << 8 | uint32_t{r[at + 2]} << 16 | uint32_t{r[at + 3]} << 24;
}

// ATA PASS-THROUGH(12) for a 28-bit command, (16) for a 48-bit one.
inline std::vector<uint8_t> SatBlock(const Command& c) {
    const uint8_t byte2 = c.dir == 1 ? 0x0E : c.dir == 0 ? 0x06 : 0x00;
    const TaskFile& cur = c.current;
    const TaskFile& prev = c.previous;
    if (!c.is48)
        return {0xA1, static_cast<uint8_t>(c.protocol * 2), byte2, cur.features, cur.count, cur.lbaLow, cur.lbaMid,
                cur.lbaHigh, cur.device, cur.command, 0, 0};
    return {0x85,        static_cast<uint8_t>(c.protocol * 2 + 1), byte2,       prev.features, cur.features,
            prev.count,  cur.count,  prev.lbaLow, cur.lbaLow,  prev.lbaMid,   cur.lbaMid,
            prev.lbaHigh, cur.lbaHigh, cur.device, cur.command, 0};
}

constexpr uint32_t kTimeout = 10;

// IOCTL_IDE_PASS_THROUGH: IDEREGS, length, data.
inline std::vector<uint8_t> IdeRequest(const Command& c) {
    std::vector<uint8_t> r(12 + c.length, 0);
    c.current.Put(&r[0]);
    Put32(r, 8, c.length);
    return r;
}

// IOCTL_ATA_PASS_THROUGH: 40-byte header with the data at offset 44.
inline std::vector<uint8_t> AtaRequest(const Command& c) {
    std::vector<uint8_t> r(44 + c.length, 0);
    uint16_t flags = c.dir == 1 ? 0x02 : c.dir == 0 ? 0x04 : 0;
    if (c.is48) flags |= 0x08;
    if (c.current.command == 0x25) flags |= 0x10;
    Put16(r, 0, 40);
    Put16(r, 2, flags);
    Put32(r, 8, c.length);
    Put32(r, 12, kTimeout);
    Put32(r, 20, 44);
    c.previous.Put(&r[24]);
    c.current.Put(&r[32]);
    return r;
}

// IOCTL_ATA_PASS_THROUGH_DIRECT, 64-bit shape: 48 bytes, the pointer at 24, task files at 32, 40.
inline std::vector<uint8_t> AtaDirectRequest(const Command& c, uint8_t* data) {
    std::vector<uint8_t> r(48, 0);
    uint16_t flags = c.dir == 1 ? 0x03 : c.dir == 0 ? 0x05 : 0;
    if (c.is48) flags |= 0x08;
    if (c.current.command == 0x25) flags |= 0x10;
    Put16(r, 0, 48);
    Put16(r, 2, flags);
    Put32(r, 8, c.length);
    Put32(r, 12, kTimeout);
    Put64(r, 24, reinterpret_cast<uintptr_t>(data));
    c.previous.Put(&r[32]);
    c.current.Put(&r[40]);
    return r;
}

// IOCTL_SCSI_PASS_THROUGH: 44-byte header, sense (64) at 48, data at 112.
inline std::vector<uint8_t> ScsiRequest(const Command& c) {
    const std::vector<uint8_t> cdb = SatBlock(c);
    std::vector<uint8_t> r(112 + c.length, 0);
    Put16(r, 0, 44);
    r[6] = static_cast<uint8_t>(cdb.size());
    r[7] = 64;
    r[8] = static_cast<uint8_t>(c.dir);
    Put32(r, 12, c.length);
    Put32(r, 16, kTimeout);
    Put32(r, 20, 112);
    Put32(r, 24, 48);
    std::memcpy(&r[28], cdb.data(), cdb.size());
    return r;
}

// IOCTL_SCSI_PASS_THROUGH_DIRECT, 64-bit shape: 56-byte header, the pointer at 24, the sense
// offset at 32, the command block at 36; sense (64) after the header.
inline std::vector<uint8_t> ScsiDirectRequest(const Command& c, uint8_t* data) {
    const std::vector<uint8_t> cdb = SatBlock(c);
    std::vector<uint8_t> r(56 + 64, 0);
    Put16(r, 0, 56);
    r[6] = static_cast<uint8_t>(cdb.size());
    r[7] = 64;
    r[8] = static_cast<uint8_t>(c.dir);
    Put32(r, 12, c.length);
    Put32(r, 16, kTimeout);
    Put64(r, 24, reinterpret_cast<uintptr_t>(data));
    Put32(r, 32, 56);
    std::memcpy(&r[36], cdb.data(), cdb.size());
    return r;
}

inline void MiniportHeader(std::vector<uint8_t>& r, const char* signature, uint32_t controlCode, uint32_t length) {
    Put32(r, 0, 28);
    std::memcpy(&r[4], signature, 8);
    Put32(r, 12, kTimeout);
    Put32(r, 16, controlCode);
    Put32(r, 24, length);
}

// IOCTL_SCSI_MINIPORT "CMD_IDE ": 72 + length.
inline std::vector<uint8_t> CmdIdeRequest(const Command& c) {
    std::vector<uint8_t> r(72 + c.length, 0);
    MiniportHeader(r, "CMD_IDE ", 0x4202C, 44 + c.length);
    Put16(r, 28, 44);
    uint16_t flags = c.dir == 1 ? 0x02 : c.dir == 0 ? 0x01 : 0;
    if (c.is48) flags |= 0x04;
    Put16(r, 30, flags);
    Put32(r, 36, c.length);
    Put32(r, 40, 44);
    const TaskFile& cur = c.current;
    const uint8_t current[7] = {cur.features, cur.count, cur.lbaLow, cur.lbaMid, cur.lbaHigh, cur.device, cur.command};
    std::memcpy(&r[44], current, 7);
    if (c.is48) {
        const TaskFile& p = c.previous;
        const uint8_t previous[5] = {p.lbaLow, p.lbaMid, p.lbaHigh, p.features, p.count};
        std::memcpy(&r[51], previous, 5);
    }
    return r;
}

// IOCTL_SCSI_MINIPORT "LSILOGIC": 188 + length; the sense address (8 bytes at 52) is filled in by
// Finish once the request has its place.
inline std::vector<uint8_t> LsiRequest(const Command& c) {
    const std::vector<uint8_t> cdb = SatBlock(c);
    std::vector<uint8_t> r(188 + c.length, 0);
    MiniportHeader(r, "LSILOGIC", 0, 160 + c.length);
    r[28] = 4;
    r[29] = 32;
    r[34] = static_cast<uint8_t>(cdb.size());
    r[44] = c.dir == 1 ? 0x10 : c.dir == 0 ? 0x08 : 0;
    Put16(r, 46, kTimeout);
    Put32(r, 48, c.length);
    std::memcpy(&r[60], cdb.data(), cdb.size());
    return r;
}
inline void FillSenseAddress(std::vector<uint8_t>& r) { Put64(r, 52, reinterpret_cast<uintptr_t>(r.data() + 156)); }

// Disks 0 SATA, 1 USB, 2 SAS, 3 SCSI, 4 RAID, 5 NVMe, 6 IDE; one drive each of 2^26 sectors.
inline sim::MachineBuilder BusMachine() {
    sim::DriveConfig drive;
    drive.sectors = uint64_t{1} << 26;
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, drive)
        .Disk(1, sim::BusType::Usb, drive)
        .Disk(2, sim::BusType::Sas, drive)
        .Disk(3, sim::BusType::Scsi, drive)
        .Disk(4, sim::BusType::Raid, drive)
        .Disk(5, sim::BusType::Nvme, drive)
        .Disk(6, sim::BusType::Ide, drive);
    return b;
}

// An open drive handle, closed with the object.
class Drive {
public:
    explicit Drive(int number) {
        const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
        handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    }
    ~Drive() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE Handle() const { return handle_; }

    // Sends `request` as input and output; the answer replaces it. Returns 0 on success, else
    // the last error.
    DWORD Send(DWORD code, std::vector<uint8_t>& request, DWORD* returned = nullptr) {
        DWORD count = 0xDEADBEEF;
        const BOOL ok = DeviceIoControl(handle_, code, request.data(), static_cast<DWORD>(request.size()),
                                        request.data(), static_cast<DWORD>(request.size()), &count, nullptr);
        if (returned != nullptr) *returned = count;
        return ok ? 0 : GetLastError();
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace pttest
