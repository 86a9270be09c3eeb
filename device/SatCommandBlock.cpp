// The SAT ATA PASS-THROUGH(12) and (16) command blocks.
#include "device/SatCommandBlock.h"

#include <cstring>

namespace sat {

namespace {

// Task-file bytes (IDEREGS order).
constexpr int kFeatures = 0, kCount = 1, kLbaLow = 2, kLbaMid = 3, kLbaHigh = 4, kDevice = 5, kCommand = 6;

// Byte 2: T_DIR (bit 3) 1 for data in, BYT_BLOK (bit 2) 1, T_LENGTH (bits 0-1) 2.
constexpr uint8_t kTransferIn = 0x0E;
constexpr uint8_t kTransferOut = 0x06;
constexpr uint8_t kNoTransfer = 0x00;

constexpr uint32_t kBlockBytes = 512;

// Commands that move data with a count of 0 in their task file.
bool IgnoresCount(const uint8_t* current) {
    const uint8_t command = current[kCommand];
    if (command == 0xEC || command == 0xE4) return true;   // IDENTIFY DEVICE, EEPROM read
    // The security commands that send their one 512-byte data block: SET PASSWORD, UNLOCK,
    // ERASE UNIT, DISABLE PASSWORD.
    if (command == 0xF1 || command == 0xF2 || command == 0xF4 || command == 0xF6) return true;
    // S.M.A.R.T. READ DATA and READ THRESHOLDS.
    return command == 0xB0 && (current[kFeatures] == 0xD0 || current[kFeatures] == 0xD1);
}

}  // namespace

uint8_t BuildCommandBlock(uint8_t block[kCommandBlockBytes], const uint8_t* previousTaskFile,
                          const uint8_t* currentTaskFile, bool is48Bit, uint8_t protocol, int32_t direction,
                          uint32_t length) {
    std::memset(block, 0, kCommandBlockBytes);
    uint8_t current[8];
    uint8_t previous[8];
    std::memcpy(current, currentTaskFile, sizeof current);
    std::memcpy(previous, previousTaskFile, sizeof previous);

    const bool moves = (direction == 0 || direction == 1) && length != 0;
    const uint8_t transfer = !moves ? kNoTransfer : direction == 1 ? kTransferIn : kTransferOut;
    if (moves && IgnoresCount(current) && current[kCount] == 0 && (!is48Bit || previous[kCount] == 0)) {
        const uint32_t blocks = (length + kBlockBytes - 1) / kBlockBytes;
        current[kCount] = static_cast<uint8_t>(blocks);
        if (is48Bit) previous[kCount] = static_cast<uint8_t>(blocks >> 8);
    }

    if (!is48Bit) {
        block[0] = kAtaPassThrough12;
        block[1] = static_cast<uint8_t>(protocol << 1);
        block[2] = transfer;
        block[3] = current[kFeatures];
        block[4] = current[kCount];
        block[5] = current[kLbaLow];
        block[6] = current[kLbaMid];
        block[7] = current[kLbaHigh];
        block[8] = current[kDevice];
        block[9] = current[kCommand];
        return 12;
    }
    block[0] = kAtaPassThrough16;
    block[1] = static_cast<uint8_t>((protocol << 1) | 1);   // EXTEND
    block[2] = transfer;
    block[3] = previous[kFeatures];
    block[4] = current[kFeatures];
    block[5] = previous[kCount];
    block[6] = current[kCount];
    block[7] = previous[kLbaLow];
    block[8] = current[kLbaLow];
    block[9] = previous[kLbaMid];
    block[10] = current[kLbaMid];
    block[11] = previous[kLbaHigh];
    block[12] = current[kLbaHigh];
    block[13] = current[kDevice];
    block[14] = current[kCommand];
    return 16;
}

}  // namespace sat
