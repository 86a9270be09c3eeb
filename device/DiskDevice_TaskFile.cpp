// DiskDevice: the task-file lines, the hand-back of registers, the IDENTIFY checksum and the
// data-missing test shared by the pass-through routes.
#include <cstdio>
#include <cstring>

#include "device/DiskDevice.h"

namespace {

// Task-file bytes (IDEREGS order).
constexpr int kFeatures = 0, kDevice = 5, kCommand = 6;

// The registers of one task file; `device` is the byte shown as DEV.
std::string Registers(const uint8_t* taskFile, bool isIn, uint8_t device) {
    char text[128];
    std::snprintf(text, sizeof text, "%s=0x%02x, %s=0x%02x, SC=0x%02x, SN=0x%02x, CL=0x%02x, CH=0x%02x, DEV=0x%02x",
                  isIn ? "STS" : "CMD", taskFile[kCommand], isIn ? "ERR" : " FR", taskFile[kFeatures], taskFile[1],
                  taskFile[2], taskFile[3], taskFile[4], device);
    return text;
}

void White(MessageList& replies, const std::string& text) {
    replies.push_back(_MESSAGE_REPLY{AnsiString(text), ReplyWhite});
}

const char* Heading(bool isIn) { return isIn ? " In :" : "Out :"; }

constexpr uint8_t kDataMissingPreset = 0xCF;
constexpr uint32_t kPresetBytes = 4;
constexpr uint32_t kIdentifyBytes = 512;

}  // namespace

void DiskDevice::LogTaskFile(const uint8_t* taskFile, int32_t isIn, MessageList& replies) {
    if (taskFile == nullptr) return;
    const bool in = isIn != 0;
    White(replies, std::string(Heading(in)) + " " + Registers(taskFile, in, taskFile[kDevice]));
}

void DiskDevice::LogTaskFile(const uint8_t* previousTaskFile, const uint8_t* currentTaskFile, int32_t isIn,
                             MessageList& replies, int32_t is48Bit) {
    if (currentTaskFile == nullptr) return;
    if (is48Bit != 1 || previousTaskFile == nullptr) {
        LogTaskFile(currentTaskFile, isIn, replies);
        return;
    }
    const bool in = isIn != 0;
    White(replies, Heading(in));
    // The previous task file has no device register of its own: DEV shows the current one.
    White(replies, "   Previous : " + Registers(previousTaskFile, in, currentTaskFile[kDevice]));
    White(replies, "    Current : " + Registers(currentTaskFile, in, currentTaskFile[kDevice]));
}

void DiskDevice::CopyTaskFiles(uint8_t* previousOut, uint8_t* currentOut, const uint8_t* previousSource,
                               const uint8_t* currentSource) {
    if (previousOut && previousSource) std::memmove(previousOut, previousSource, sizeof(IDEREGS));
    if (currentOut && currentSource) std::memmove(currentOut, currentSource, sizeof(IDEREGS));
}

void DiskDevice::CopyMiniportRegisters(uint8_t* previousOut, uint8_t* currentOut, const uint8_t* request) {
    if (request == nullptr) return;
    // Bytes 44-50: current task file bytes 0-6. Bytes 51-55: previous LBA low, mid, high,
    // features, sector count.
    if (currentOut) std::memmove(currentOut, request + 44, 7);
    if (previousOut) {
        previousOut[0] = request[54];
        previousOut[1] = request[55];
        previousOut[2] = request[51];
        previousOut[3] = request[52];
        previousOut[4] = request[53];
    }
}

uint8_t DiskDevice::IdentifyChecksum(MessageList& replies, const uint8_t* data, uint32_t length) {
    uint8_t sum = 0;
    // Always the 512 IDENTIFY bytes; a shorter block is summed only as far as it goes.
    const uint32_t n = data == nullptr ? 0 : (length < kIdentifyBytes ? length : kIdentifyBytes);
    for (uint32_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    char text[32];
    std::snprintf(text, sizeof text, "Check Sum = %.2X", sum);
    White(replies, text);
    return sum;
}

bool DiskDevice::IsDataMissing(const uint8_t* data, uint32_t length) {
    if (data == nullptr) return true;
    const uint32_t head = length < kPresetBytes ? length : kPresetBytes;
    for (uint32_t i = 0; i < head; ++i) {
        if (data[i] != kDataMissingPreset) return false;
    }
    if (length <= kPresetBytes) return true;
    return !IsNonZero(data + kPresetBytes, static_cast<int>(length - kPresetBytes));
}
