// DiskDevice: the EEPROM read of the brand's drives (ATA opcode E4h with the register key in LBA
// low, mid and high: a key read, then the page read) after the hardware-model check, and the
// parse of the identity page into the serial number, PCBA number and world wide name.
#include <cstring>

#include "brand/BrandValues.h"
#include "device/DiskDevice.h"
#include "device/PathOpen.h"

namespace {

constexpr uint32_t kPageBytes = 512;
constexpr int kMaxRetries = 3;           // four failures in all end the read
constexpr double kAfterModelMs = 200.0;  // pause after the hardware-model read
constexpr double kAfterKeyMs = 10.0;     // pause between the key read and the page read
constexpr int kOpenRetries = 3;
constexpr double kOpenRetryWaitSeconds = 10.0;

// Both reads: the default timeout and direct requests, whatever the caller gave.
RouteTail EepromRoute(const RouteTail& route) {
    RouteTail r = route;
    r.timeoutSeconds = 0;
    r.buffered = 0;
    return r;
}

// A text field of the identity page: its terminator bytes (FFh, blank, NUL) are zeroed in the
// page; the text is the field up to its first zero, at most 32 characters, trimmed.
AnsiString TextField(uint8_t* page, uint32_t offset) {
    char field[brand::kEepromTextBytes + 1] = {};
    for (uint32_t i = 0; i < brand::kEepromTextBytes; ++i) {
        uint8_t& b = page[offset + i];
        if (b == 0xFF || b == 0x20 || b == 0x00) b = 0;
        field[i] = static_cast<char>(b);
    }
    return AnsiString(static_cast<const char*>(field)).Trim();
}

}  // namespace

uint8_t DiskDevice::ReadEEPROM(HANDLE handle, CRITICAL_SECTION* lock, MessageList& replies, const RouteTail& route,
                               int eepromFeatures, int eepromCount) {
    // The exception convention of this read, with each line also kept in ErrorText.
    auto report = [&](const char* prefix) {
        const uint8_t result = ReportException(replies, prefix);
        ErrorText = LastError.Text;
        return result;
    };

    // 1. Only a recognised platform has the EEPROM.
    uint8_t model;
    try {
        model = GetHardwareModel(handle, lock, replies, route);
        HiTimer pause;
        pause.WaitMilliseconds(kAfterModelMs);
    } catch (...) {
        return report("DiskDevice-ReadEEPROM(GetHardwareModel)");
    }
    if (model != 2 && model != 3) return ResultRow::GetHardwareModelFailed;

    // 2. Key read and page read; every failure restarts with the key read, the fourth ends it.
    try {
        const RouteTail eeprom = EepromRoute(route);
        const uint8_t* key = brand::kEepromRegisterKey;
        int failures = 0;
        for (;;) {
            replies.clear();
            uint8_t result = ATA(handle, replies, eeprom, brand::kEepromOpcode, brand::kEepromKeyRead, 0, key[0],
                                 key[1], key[2], 0, static_cast<int32_t>(kPageBytes), 0);
            if (result == ResultRow::ExecutionPass) {
                HiTimer pause;
                pause.WaitMilliseconds(kAfterKeyMs);
                replies.clear();
                result = ATA(handle, replies, eeprom, brand::kEepromOpcode, eepromFeatures, eepromCount, key[0],
                             key[1], key[2], 0, static_cast<int32_t>(kPageBytes), 0);
                if (result == ResultRow::ExecutionPass) {
                    replies.clear();
                    return ResultRow::ExecutionPass;
                }
            }
            if (++failures > kMaxRetries) return result;
            ErrorText = "Switch To NTPort Driver ...";
            pathform::White(replies, ErrorText);
            ErrorText = AnsiString("Retry Count :") + IntToStr(failures);
            pathform::White(replies, ErrorText);
        }
    } catch (...) {
        return report("DiskDevice-ReadEEPROM");
    }
}

uint8_t DiskDevice::ReadEEPROM(const AnsiString& path, CRITICAL_SECTION* lock, MessageList& replies,
                               const RouteTail& route, int eepromFeatures, int eepromCount) {
    return pathform::RunOnPath(
        path, replies,
        pathform::Reported(*this, replies, path, kOpenRetries, kOpenRetryWaitSeconds,
                           "DiskDevice-ReadEEPROM(CreateFile) Error Code : ", "DiskDevice-ReadEEPROM(ReadEEPROM)"),
        [&](HANDLE handle) { return ReadEEPROM(handle, lock, replies, route, eepromFeatures, eepromCount); });
}

uint8_t DiskDevice::ParseEEPROM(int platformCode, uint8_t* page, _EEPROM_TABLE& table) {
    try {
        if (platformCode != brand::kPlatformCodeBrambleFirst && platformCode != brand::kPlatformCodeBramble &&
            platformCode != brand::kPlatformCodeTulip) {
            return ResultRow::ExecutionPass;
        }
        // Without a page there is nothing to read: the exception path's result.
        if (page == nullptr) return ResultRow::ExecutionFail;
        table.DriveSerialNumber = TextField(page, brand::kEepromSerialOffset);
        table.PcbaNumber = TextField(page, brand::kEepromPcbaOffset);
        AnsiString wwn;
        for (uint32_t i = 0; i < brand::kEepromWwnBytes; ++i)
            wwn += IntToHex(static_cast<int>(page[brand::kEepromWwnOffset + i]), 2);
        table.WorldWideNameText = wwn;
        return ResultRow::ExecutionPass;
    } catch (...) {
        return ResultRow::ExecutionFail;
    }
}
