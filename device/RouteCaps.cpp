// What each pass-through route carries, its refusal check, and the steps all routes share.
#include "device/RouteCaps.h"

#include <cstring>

namespace route {

namespace {

constexpr uint32_t kAny = UINT32_MAX;
constexpr uint32_t kIdeMaxLength = 512;
constexpr uint32_t kSptMaxLength = SptDataLength;   // 16 KiB, the data area of SptBlock

constexpr RouteCaps kCaps[] = {
    // IDE pass-through: the current task file only, data in of at most one sector.
    {"IDE", false, false, kIdeMaxLength, kAny, ResultRow::IdePassThroughCommandFailed, 0, ResultRow::IdePassThroughNoSupportDataOut, ResultRow::IdePassThroughCommandFailed, nullptr},
    {"ATA", true, true, kAny, kAny, 0, 0, 0, 0, nullptr},
    {"ATA direct", true, true, kAny, kAny, 0, 0, 0, 0, nullptr},
    // SCSI pass-through: the data travel in the 16 KiB data area of the request.
    {"SCSI", true, true, kSptMaxLength, kAny, ResultRow::ScsiPassThroughCommandFailed, 0, 0, 0, "Data length bigger than 16K"},
    // SCSI pass-through direct: data out no longer than the buffered route carries.
    {"SCSI direct", true, true, kAny, kSptMaxLength, 0, ResultRow::ScsiPassThroughDirectCommandFailed, 0, 0, "Data length bigger than 16K"},
    {"CMD_IDE", true, true, kAny, kAny, 0, 0, 0, 0, nullptr},
    {"LSILOGIC", true, true, kAny, kAny, 0, 0, 0, 0, nullptr},
};

void Red(MessageList& replies, const char* text) { replies.push_back(_MESSAGE_REPLY{AnsiString(text), ReplyRed}); }

}  // namespace

const RouteCaps& CapsOf(Route route) { return kCaps[static_cast<int>(route)]; }

uint8_t Refusal(Route route, int32_t direction, bool is48Bit, uint32_t length, MessageList& replies) {
    const RouteCaps& caps = CapsOf(route);
    const bool out = NormalDirection(direction) == kDataOut;
    uint8_t row = 0;
    if (length > caps.maxLength) {
        row = caps.lengthRow;
    } else if (out && length > caps.maxOutLength) {
        row = caps.outLengthRow;
    } else if (out && !caps.dataOut) {
        return caps.dataOutRow;
    } else if (is48Bit && !caps.command48) {
        return caps.command48Row;
    } else {
        return 0;
    }
    if (caps.lengthLine) Red(replies, caps.lengthLine);
    return row;
}

Sent SendTimed(HANDLE handle, DWORD code, void* request, DWORD size) {
    Sent sent;
    HiTimer timer;
    timer.Start(true);
    try {
        sent.ok = DeviceIoControl(handle, code, request, size, request, size, &sent.returned, nullptr) != FALSE;
    } catch (...) {
        // An exception inside the call counts as a failed call.
        sent.ok = false;
    }
    timer.Stop();
    sent.seconds = timer.Total();
    return sent;
}

void FailedCallLine(MessageList& replies) {
    replies.push_back(_MESSAGE_REPLY{DiskDevice::LastErrorText(), ReplyRed});
}

void PresetDataIn(uint8_t* data, uint32_t length) {
    if (data == nullptr) return;
    std::memset(data, 0xCF, length < 4 ? length : 4);
}

namespace {
constexpr uint32_t kSignatureByte = 510;
constexpr uint8_t kSignature = 0xA5;

bool Signed(const uint8_t* data, uint32_t length) {
    return data != nullptr && length > kSignatureByte && data[kSignatureByte] == kSignature;
}
}  // namespace

bool IdentifyPassesRegisterRule(MessageList& replies, const uint8_t* data, uint32_t length, bool errSet) {
    if (Signed(data, length)) return DiskDevice::IdentifyChecksum(replies, data, length) == 0;
    return !errSet;
}

bool IdentifyPassesScsiRule(MessageList& replies, const uint8_t* data, uint32_t length) {
    return Signed(data, length) && DiskDevice::IdentifyChecksum(replies, data, length) == 0;
}

}  // namespace route
