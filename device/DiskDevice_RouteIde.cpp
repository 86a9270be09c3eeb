// DiskDevice: the IDE pass-through route (IOCTL_IDE_PASS_THROUGH).
//
// The request is the current task file, the data length and the data: 12 + length bytes, the
// same buffer for input and output. The route carries no previous task file and no data out,
// so a data-out or 48-bit opcode is refused before anything is sent rather than sent without
// its data or its high-order registers. It sends without a stopwatch: an exception raised
// inside the call reaches the caller.
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/RouteCaps.h"

namespace {

constexpr uint32_t kHeaderBytes = 12;   // task file (8) and data length (4)
constexpr uint32_t kLengthOffset = 8;

}  // namespace

uint8_t DiskDevice::IdePassThrough(HANDLE handle, MessageList& replies, uint8_t* /*previousTaskFileOut*/,
                                   uint8_t* currentTaskFileOut, const IDEREGS& registers, uint32_t length,
                                   int32_t /*ignored*/) {
    using namespace route;
    const uint8_t command = registers.bCommandReg;
    // The route learns the command's shape from its opcode alone.
    const AtaOpcodeInfo& opcode = AtaOpcode(command);
    const int32_t direction = opcode.direction == AtaDirection::Out ? kDataOut : kDataIn;
    if (uint8_t row = Refusal(Route::Ide, direction, opcode.is48Bit, length, replies)) return row;

    // 1. Prepare: the request zeroed, the data-in target preset.
    const uint32_t size = kHeaderBytes + length;
    if (!ResizeTempBuffer(size)) return ResultRow::AllocateTempBufferFailed;
    uint8_t* request = TempBuf;
    std::memcpy(request, &registers, sizeof(IDEREGS));
    PutU32(request + kLengthOffset, length);
    uint8_t* data = request + kHeaderBytes;
    PresetDataIn(data, length);

    // 3. Send (no stopwatch; an exception is the caller's).
    DWORD returned = 0;
    const bool ok = DeviceIoControl(handle, IOCTL_IDE_PASS_THROUGH, request, size, request, size, &returned,
                                    nullptr) != FALSE;

    // 4. Judge.
    const uint8_t* back = request;   // the returned task file
    const bool errSet = (back[6] & kErrBit) != 0;
    uint8_t result = ResultRow::ExecutionPass;
    if (!ok) {
        FailedCallLine(replies);
        result = ResultRow::IdePassThroughDeviceIoControlFailed;
    } else if (errSet && command != kIdentifyOpcode) {
        result = ResultRow::IdePassThroughAtaCommandFailed;
    } else if (length == 0) {
        result = ResultRow::ExecutionPass;
    } else if (returned != size || IsDataMissing(data, length)) {
        result = ResultRow::IdePassThroughDataMissing;
    } else if (!ResizeReadBuffers(length)) {
        result = ResultRow::AllocateReadBufferFailed;
    } else {
        std::memcpy(RBuf, data, length);
        if (command == kIdentifyOpcode && !IdentifyPassesRegisterRule(replies, RBuf, length, errSet)) result = ResultRow::IdePassThroughDataMissing;
    }

    // 5. Hand back the returned task file; the In line on every outcome.
    if (currentTaskFileOut) std::memmove(currentTaskFileOut, back, sizeof(IDEREGS));
    LogTaskFile(back, 1, replies);
    return result;
}
