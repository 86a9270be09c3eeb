// The ATA task file as the simulated machine reads and writes it: the registers, the status and
// error bits, the opcodes the simulated drives answer, and the one encoding of an LBA and a
// sector count in the registers (28-bit: LBA 27:24 in the device register's low nibble; 48-bit:
// bits 47:24 and the count's high byte in the previous registers). The drives, the driver stack
// and the Win32 layer's raw transfers all read and write them here.
#pragma once

#include <cstdint>

namespace sim {

// Task-file registers in IDEREGS order. In a reply, `features` holds the error register and
// `command` the status register.
struct TaskRegs {
    uint8_t features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0,
            reserved = 0;
};

namespace ata {
constexpr uint8_t kStatusErr = 0x01, kStatusDrq = 0x08, kStatusDsc = 0x10, kStatusDf = 0x20,
                  kStatusDrdy = 0x40, kStatusBsy = 0x80;
constexpr uint8_t kStatusGood = kStatusDrdy | kStatusDsc;            // 50h
constexpr uint8_t kStatusError = kStatusDrdy | kStatusDsc | kStatusErr;  // 51h
constexpr uint8_t kErrorAbrt = 0x04, kErrorIdnf = 0x10, kErrorUnc = 0x40, kErrorIcrc = 0x80;
// The device register of an LBA command (LBA bit set).
constexpr uint8_t kDeviceLba = 0x40;

constexpr uint8_t kReadSectors = 0x20, kReadSectorsExt = 0x24, kReadDmaExt = 0x25,
                  kWriteSectors = 0x30, kWriteSectorsExt = 0x34, kWriteDmaExt = 0x35,
                  kWriteDmaFuaExt = 0x3D, kReadVerify = 0x40, kReadVerifyExt = 0x42, kSmart = 0xB0,
                  kReadDma = 0xC8, kWriteDma = 0xCA, kFlushCache = 0xE7, kIdentify = 0xEC,
                  kFlushCacheExt = 0xEA, kSecuritySetPassword = 0xF1, kSecurityUnlock = 0xF2,
                  kSecurityErasePrepare = 0xF3, kSecurityEraseUnit = 0xF4,
                  kSecurityFreezeLock = 0xF5, kSecurityDisablePassword = 0xF6;
// S.M.A.R.T. sub-commands (features register of 0xB0) and the signature in LBA mid/high.
constexpr uint8_t kSmartReadData = 0xD0, kSmartReadThresholds = 0xD1, kSmartEnable = 0xD8,
                  kSmartDisable = 0xD9, kSmartReturnStatus = 0xDA;
constexpr uint8_t kSmartLbaMid = 0x4F, kSmartLbaHigh = 0xC2;
constexpr uint8_t kSmartExceededLbaMid = 0xF4, kSmartExceededLbaHigh = 0x2C;
// A failed unlock count that makes the drive refuse further unlocks until a power cycle.
constexpr int kUnlockAttempts = 5;

// The LBA a command's registers address.
inline uint64_t LbaOf(const TaskRegs& cur, const TaskRegs& prev, bool ext) {
    uint64_t lba = uint64_t{cur.lbaLow} | uint64_t{cur.lbaMid} << 8 | uint64_t{cur.lbaHigh} << 16;
    if (ext) return lba | uint64_t{prev.lbaLow} << 24 | uint64_t{prev.lbaMid} << 32 | uint64_t{prev.lbaHigh} << 40;
    return lba | uint64_t{static_cast<uint8_t>(cur.device & 0x0F)} << 24;
}

// The sectors a command's count registers ask for: 0 means 256 (28-bit) or 65536 (48-bit).
inline uint64_t CountOf(const TaskRegs& cur, const TaskRegs& prev, bool ext) {
    const uint32_t n = ext ? (uint32_t{prev.count} << 8 | cur.count) : cur.count;
    return n != 0 ? n : (ext ? 65536 : 256);
}

// Writes `lba` into the registers; the device register keeps its high nibble.
inline void PutLba(TaskRegs& cur, TaskRegs& prev, bool ext, uint64_t lba) {
    cur.lbaLow = static_cast<uint8_t>(lba);
    cur.lbaMid = static_cast<uint8_t>(lba >> 8);
    cur.lbaHigh = static_cast<uint8_t>(lba >> 16);
    if (ext) {
        prev.lbaLow = static_cast<uint8_t>(lba >> 24);
        prev.lbaMid = static_cast<uint8_t>(lba >> 32);
        prev.lbaHigh = static_cast<uint8_t>(lba >> 40);
    } else {
        cur.device = static_cast<uint8_t>((cur.device & 0xF0) | ((lba >> 24) & 0x0F));
    }
}

// Writes a sector count (65536 or 256 as 0) into the count registers.
inline void PutCount(TaskRegs& cur, TaskRegs& prev, bool ext, uint64_t count) {
    cur.count = static_cast<uint8_t>(count);
    if (ext) prev.count = static_cast<uint8_t>(count >> 8);
}
}  // namespace ata

}  // namespace sim
