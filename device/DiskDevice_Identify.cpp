// DiskDevice: IDENTIFY DEVICE by path and by handle with its retries, the identify summary
// (`_IDENTIFY` and its lines), the getters of the parsed texts and the text of the read
// buffer's first bytes.
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/DiskDevice.h"
#include "device/PathOpen.h"

namespace {

constexpr uint8_t kIdentifyOpcode = AtaOpcodes::kIdentify;
constexpr uint32_t kIdentifyBytes = 512;
constexpr int kIdentifyAttempts = 4;
constexpr int kOpenRetries = 3;
constexpr double kOpenRetryWaitSeconds = 3.0;

// Word n of the IDENTIFY data: the little-endian 16-bit value at byte 2n.
inline uint16_t Word(const uint8_t* data, int n) {
    return static_cast<uint16_t>(data[2 * n] | (data[2 * n + 1] << 8));
}
inline bool Bit(uint16_t word, int bit) { return ((word >> bit) & 1u) != 0; }

inline bool IsAsciiDigitOrLetter(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bytes [first, first + count) of the data with the two bytes of each word exchanged.
std::string AtaString(const uint8_t* data, int first, int count) {
    std::string text(reinterpret_cast<const char*>(data + first), static_cast<size_t>(count));
    SwapBytePairs(reinterpret_cast<uint8_t*>(&text[0]), count);
    return text;
}

// Every byte below 0x20 or above 0x7E becomes '?'; the length stays.
std::string Printable(std::string text) {
    for (char& c : text) {
        const auto u = static_cast<uint8_t>(c);
        if (u < 0x20 || u > 0x7E) c = '?';
    }
    return text;
}

// The text up to the first zero byte.
std::string UpToZero(const std::string& text) { return std::string(text.c_str()); }

// The logical sector size in bytes that the data announce: when word 106 is valid (bit 14 set,
// bit 15 clear) and bit 12 is set, words 117-118 give it in 16-bit words; otherwise, or when
// that value cannot be a size, 512.
uint32_t LogicalSectorBytes(const uint8_t* data) {
    const uint16_t w106 = Word(data, 106);
    if (!Bit(w106, 14) || Bit(w106, 15) || !Bit(w106, 12)) return 512;
    const uint32_t words = uint32_t{Word(data, 117)} | uint32_t{Word(data, 118)} << 16;
    if (words == 0 || words > 0x7FFFFFFF) return 512;
    return 2 * words;
}

// A row of the result table for a result that may lie outside it.
const _RESULT_MESSAGE& Row(uint8_t result) {
    return ResultMessageTable[result < ResultMessageCount ? result : ResultRow::ExecutionFail];
}

}  // namespace

uint64_t IdentifyCapacityBytes(const _IDENTIFY& identify) {
    // The capacity counts the drive's own sectors: a 4096-byte-sector drive is eight times the
    // size its sector count alone would say.
    const uint64_t sectors = identify.supports48Bit == 1 ? identify.maxLba48 : identify.maxLba28;
    return sectors * identify.logicalSectorBytes;
}

// ---- by path ----

uint8_t DiskDevice::Identify(const AnsiString& path, MessageList& replies, uint8_t* previousTaskFileOut,
                             uint8_t* currentTaskFileOut, uint32_t ideCommandBase, uint32_t ideControlBase,
                             uint8_t isMaster, int32_t timeoutSeconds, int32_t buffered, int32_t isScsi,
                             int32_t usePortIo, SCSI_ADDRESS* scsiAddress, int32_t reserved, uint32_t osVersion,
                             int32_t isUsbOrSas, int32_t isRaid, int32_t fillRandomSector, int32_t force48Bit,
                             _IDENTIFY* identify) {
    pathform::PathForm form;
    form.retries = kOpenRetries;
    form.waitSeconds = kOpenRetryWaitSeconds;
    form.openThrew = [&] {
        const uint8_t result = ReportException(replies, "DiskDevice-Identify(CreateFile)");
        replies.push_back(_MESSAGE_REPLY{AnsiString("Device Path : ") + path, ReplyRed});
        return result;
    };
    // The handle form reports its own exceptions.
    return pathform::RunOnPath(path, replies, form, [&](HANDLE handle) {
        return Identify(handle, replies, previousTaskFileOut, currentTaskFileOut, ideCommandBase, ideControlBase,
                        isMaster, timeoutSeconds, buffered, isScsi, usePortIo, scsiAddress, reserved, osVersion,
                        isUsbOrSas, isRaid, fillRandomSector, force48Bit, identify);
    });
}

uint8_t DiskDevice::Identify(const AnsiString& path, MessageList& replies, const RouteTail& route,
                             _IDENTIFY* identify) {
    return Identify(path, replies, route.previousTaskFileOut, route.currentTaskFileOut, route.ideCommandBase,
                    route.ideControlBase, route.isMaster, route.timeoutSeconds, route.buffered, route.isScsi,
                    route.usePortIo, route.scsiAddress, 0, route.osVersion, route.isUsbOrSas, route.isRaid, 0, 0,
                    identify);
}

// ---- by handle ----

uint8_t DiskDevice::Identify(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                             uint8_t* currentTaskFileOut, uint32_t ideCommandBase, uint32_t ideControlBase,
                             uint8_t isMaster, int32_t timeoutSeconds, int32_t buffered, int32_t isScsi,
                             int32_t usePortIo, SCSI_ADDRESS* scsiAddress, int32_t reserved, uint32_t osVersion,
                             int32_t isUsbOrSas, int32_t isRaid, int32_t fillRandomSector, int32_t force48Bit,
                             _IDENTIFY* identify) {
    return Guarded(replies, "DiskDevice-Identify", [&]() -> uint8_t {
        uint8_t result = ResultRow::ExecutionFail;
        for (int attempt = 1; attempt <= kIdentifyAttempts; ++attempt) {
            if (attempt > 1) {
                replies.push_back(
                    _MESSAGE_REPLY{AnsiString("Identify Retry Count : ") + IntToStr(attempt - 1), ReplyYellow});
            }
            result = ATA(handle, replies, previousTaskFileOut, currentTaskFileOut, ideCommandBase, ideControlBase,
                         isMaster, kIdentifyOpcode, 0, 0, 0, 0, 0, 0, static_cast<int32_t>(kIdentifyBytes), 0, 0,
                         0, timeoutSeconds, buffered, isScsi, usePortIo, scsiAddress, reserved, osVersion,
                         fillRandomSector, force48Bit, isUsbOrSas, 0, isRaid, 0, 2);
            if (attempt > 1) {
                if (result != ResultRow::ExecutionPass) {
                    const _RESULT_MESSAGE& row = Row(result);
                    replies.push_back(_MESSAGE_REPLY{
                        AnsiString(row.Message) + " - " + "Error Code = " + AnsiString(row.Code), ReplyRed});
                }
                replies.push_back(_MESSAGE_REPLY{AnsiString(), ReplyYellow});
            }
            if (result == ResultRow::ExecutionPass) return IdentifyTable(replies, identify);
        }
        return result;
    });
}

uint8_t DiskDevice::Identify(HANDLE handle, MessageList& replies, const RouteTail& route, _IDENTIFY* identify) {
    return Identify(handle, replies, route.previousTaskFileOut, route.currentTaskFileOut, route.ideCommandBase,
                    route.ideControlBase, route.isMaster, route.timeoutSeconds, route.buffered, route.isScsi,
                    route.usePortIo, route.scsiAddress, 0, route.osVersion, route.isUsbOrSas, route.isRaid, 0, 0,
                    identify);
}

// ---- the summary ----

uint8_t DiskDevice::IdentifyTable(MessageList& replies, _IDENTIFY* identify) {
    const AnsiString prefix("DiskDevice-IdentifyTable");
    try {
        VendorName = "";
        ProductName = "";
        // Without the data or without a summary to fill, the operation takes the exception
        // path: nothing is read or written through a missing pointer.
        if (RBuf == nullptr || RBufSize < kIdentifyBytes || identify == nullptr) {
            return ReportException(replies, prefix, ResultRow::ExceptionOccur, nullptr);
        }
        IdentifyData = RBuf;
        const uint8_t* data = IdentifyData;
        identify->nonRotating = Word(data, 217) == 1 ? 1 : 0;

        // Serial number: only when its 2nd and 4th characters (data bytes 20 and 22) are digits
        // or letters.
        if (IsAsciiDigitOrLetter(data[20]) && IsAsciiDigitOrLetter(data[22])) {
            SerialNumber = AnsiString(Printable(AtaString(data, 20, 20)));
        } else {
            SerialNumber = "";
        }
        FirmwareRevision = AnsiString(UpToZero(AtaString(data, 46, 8)));
        ProductIdentifier =
            AnsiString(UpToZero(std::string(reinterpret_cast<const char*>(data + 340), 8)));
        ModelNumber = AnsiString(Printable(AtaString(data, 54, 40)));

        // Vendor: the model's first word; product: the rest.
        const AnsiString trimmed = ModelNumber.Trim();
        if (!trimmed.IsEmpty()) {
            const int p = ModelNumber.Pos(" ");
            if (p == 0) {
                VendorName = "";
                ProductName = trimmed;
            } else {
                VendorName = ModelNumber.SubString(1, p).Trim();
                ProductName = ModelNumber.SubString(p + 1, ModelNumber.Length()).Trim();
            }
        }

        // World wide name: words 108 to 111, most significant word first, so that the text
        // reads as the name itself.
        AnsiString wwn;
        for (int w = 108; w <= 111; ++w) wwn += IntToHex(static_cast<unsigned int>(Word(data, w)), 4);
        WorldWideName = wwn;

        identify->serialNumber = SerialNumber;
        identify->firmwareRevision = FirmwareRevision;
        identify->productIdentifier = ProductIdentifier;
        identify->modelNumber = ModelNumber;
        identify->vendorName = VendorName;
        identify->productName = ProductName;
        identify->worldWideName = WorldWideName;
        const uint16_t w82 = Word(data, 82), w85 = Word(data, 85), w128 = Word(data, 128);
        identify->securitySupportedW82 = Bit(w82, 1);
        identify->securitySupported = Bit(w128, 0);
        identify->securityEnabledW85 = Bit(w85, 1);
        identify->securityEnabled = Bit(w128, 1);
        identify->securityLocked = Bit(w128, 2);
        identify->securityFrozen = Bit(w128, 3);
        identify->securityCountExpired = Bit(w128, 4);
        identify->securityLevelMaximum = Bit(w128, 8);
        identify->valid = 1;
        identify->maxLba28 = uint64_t{Word(data, 60)} | uint64_t{Word(data, 61)} << 16;
        identify->maxLba48 = uint64_t{Word(data, 100)} | uint64_t{Word(data, 101)} << 16 |
                             uint64_t{Word(data, 102)} << 32 | uint64_t{Word(data, 103)} << 48;
        identify->supports48Bit = Bit(Word(data, 83), 10);

        identify->logicalSectorBytes = LogicalSectorBytes(data);

        const int64_t capacity = static_cast<int64_t>(IdentifyCapacityBytes(*identify) / 1000000000u);
        identify->capacityGB = static_cast<int32_t>(static_cast<uint32_t>(capacity));

        const std::pair<AnsiString, int32_t> lines[] = {
            {AnsiString("Serial Number     : ") + SerialNumber, ReplyAqua},
            {AnsiString("Firmware Revision : ") + FirmwareRevision, ReplyAqua},
            {AnsiString("Model Number      : ") + ModelNumber, ReplyAqua},
            {AnsiString("  World Wide Name : ") + WorldWideName, ReplyAqua},
            {AnsiString("  28-bit Command Max Lba : 0x") + IntToHex(identify->maxLba28, 8), ReplyAqua},
            {AnsiString("48-bit Command Supported : ") + (identify->supports48Bit == 1 ? "Yes" : "No"), ReplyAqua},
            {AnsiString("  48-bit Command Max Lba : 0x") + IntToHex(identify->maxLba48, 16), ReplyAqua},
            {AnsiString("                Disk Qty : ") + IntToStr(static_cast<long long>(capacity)) + " GB",
             ReplyAqua},
        };
        for (const auto& line : lines) replies.push_back(_MESSAGE_REPLY{line.first, line.second});
        return ResultRow::ExecutionPass;
    } catch (...) {
        return ReportException(replies, prefix);
    }
}

// ---- getters ----

AnsiString DiskDevice::GetModelNumber() { return ModelNumber; }
AnsiString DiskDevice::GetFirmwareRevision() { return FirmwareRevision; }
AnsiString DiskDevice::GetVendorName() { return VendorName; }
AnsiString DiskDevice::GetProductName() { return ProductName; }

AnsiString DiskDevice::GetBufferText() {
    if (RBuf == nullptr || RBufSize < 8) {
        BufferText = "";
        return BufferText;
    }
    for (int i = 0; i < 8; ++i) {
        if (RBuf[i] >= 0x80) RBuf[i] = 0;
    }
    // "%.8s" over the 8 bytes: the text up to the first zero byte, at most 8 characters.
    BufferText = Format("%.8s", std::string(reinterpret_cast<const char*>(RBuf), 8).c_str());
    return BufferText;
}
