// DiskDevice: the buffered ATA pass-through route (IOCTL_ATA_PASS_THROUGH), in its caller's-
// buffer and device-buffer forms.
//
// The request is an ATA_PASS_THROUGH_EX header (40 bytes), 4 bytes of padding and the data at
// offset 44: 44 + length bytes in TempBuf, the same buffer for input and output.
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/RouteCaps.h"

namespace {

// The data start here, straight after the 40-byte header and 4 bytes of padding, so TempBuf must
// hold 44 + length bytes; a 512-byte transfer needs 556.
constexpr uint32_t kDataOffset = 44;

// The flags of a buffered request: data in 02h, data out 04h, 48-bit 08h, DMA opcode 10h.
USHORT BufferedFlags(int32_t direction, int32_t is48Bit, uint8_t command) {
    // Any direction other than data in or data out gets neither data flag, so the request is sent
    // as a no-data command.
    USHORT flags = direction == route::kDataIn ? ATA_FLAGS_DATA_IN : direction == route::kDataOut ? ATA_FLAGS_DATA_OUT : 0;
    // Only the value 1 asks for 48-bit; any other non-zero value leaves the flag clear. A 48-bit
    // DMA read gives 02h | 08h | 10h = 1Ah.
    if (is48Bit == 1) flags |= ATA_FLAGS_48BIT_COMMAND;
    if (IsAtaDmaOpcode(command)) flags |= ATA_FLAGS_USE_DMA;
    return flags;
}

// A request whose flags or length do not fit its direction (row 28).
bool Fits(const ATA_PASS_THROUGH_EX& header, int32_t direction, uint32_t length) {
    // Rejects a request that claims both directions at once.
    const bool in = (header.AtaFlags & ATA_FLAGS_DATA_IN) != 0;
    const bool out = (header.AtaFlags & ATA_FLAGS_DATA_OUT) != 0;
    if (in && out) return false;
    // A data flag must match the direction exactly, so a no-data request may carry neither flag.
    // The header must also announce the same length that is placed after it.
    if (in != (direction == route::kDataIn) || out != (direction == route::kDataOut)) return false;
    return header.DataTransferLength == length;
}

}  // namespace

namespace route {

// The steps that both forms of the buffered ATA route share. `callerBuffer` is null for the
// device-buffer form.
struct AtaBuffered {
    // Returns a ResultRow code. A failure in preparation returns before the call and leaves both
    // out task files untouched. After the call, the returned pair is always handed back.
    static uint8_t Run(DiskDevice& d, HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                       uint8_t* currentTaskFileOut, uint8_t* callerBuffer, const IDEREGS& previousTaskFile,
                       const IDEREGS& currentTaskFile, int32_t direction, uint32_t length, int32_t fillRandomWords,
                       int32_t is48Bit, int32_t timeoutSeconds, int32_t fillRandomSector) {
        const bool deviceForm = callerBuffer == nullptr;
        direction = NormalDirection(direction);
        // The given registers, kept apart from the out areas they may share memory with.
        const IDEREGS previousGiven = previousTaskFile;
        const IDEREGS currentGiven = currentTaskFile;

        // 1. Prepare: TempBuf zeroed to the request size, then the data.
        const uint32_t size = kDataOffset + length;
        // If the allocation fails, nothing has been sent and no lines are written.
        if (!d.ResizeTempBuffer(size)) return ResultRow::AllocateTempBufferFailed;
        uint8_t* request = d.TempBuf;
        uint8_t* data = request + kDataOffset;
        if (direction == kDataIn) {
            PresetDataIn(data, length);
        } else if (direction == kDataOut) {
            if (deviceForm) {
                if (!d.ResizeWriteBuffer(length)) return ResultRow::AllocateWriteBufferFailed;
                // If both fill switches are 1, the word fill wins and the sector fill is skipped.
                if (fillRandomWords == 1) {
                    d.FillRandomWords();
                } else if (fillRandomSector == 1) {
                    d.FillRandomSector();
                }
                // In the device form the data come from WBuf. The copy is skipped for a zero
                // length.
                if (length) std::memcpy(data, d.WBuf, length);
            } else {
                if (fillRandomWords == 1) {
                    // The caller form fills the caller's own buffer in place, so the caller keeps
                    // the exact bytes that were written.
                    d.FillRandomWords(callerBuffer, length);
                } else if (fillRandomSector == 1) {
                    d.FillRandomSector(callerBuffer, length);
                }
                if (length) std::memcpy(data, callerBuffer, length);
            }
        }
        ATA_PASS_THROUGH_EX header{};
        header.Length = sizeof(ATA_PASS_THROUGH_EX);
        header.AtaFlags = BufferedFlags(direction, is48Bit, currentTaskFile.bCommandReg);
        header.DataTransferLength = length;
        header.TimeOutValue = static_cast<ULONG>(timeoutSeconds);
        header.DataBufferOffset = kDataOffset;
        std::memcpy(header.PreviousTaskFile, &previousTaskFile, 8);
        std::memcpy(header.CurrentTaskFile, &currentTaskFile, 8);
        // If the check fails, nothing is sent and the command-failed row is returned.
        if (!Fits(header, direction, length)) return ResultRow::AtaPassThroughCommandFailed;
        // Only the 40 header bytes are copied, so the padding bytes 40–43 keep the zeros from the
        // resize.
        std::memcpy(request, &header, sizeof header);

        // 2. The device-buffer form logs the registers as placed in the request.
        if (deviceForm) {
            // Mode 0 logs the pair as it sits in the request bytes that are about to be sent.
            DiskDevice::LogTaskFile(request + offsetof(ATA_PASS_THROUGH_EX, PreviousTaskFile),
                                    request + offsetof(ATA_PASS_THROUGH_EX, CurrentTaskFile), 0, replies, is48Bit);
        }

        // 3. Send.
        const Sent sent = SendTimed(handle, IOCTL_ATA_PASS_THROUGH, request, size);

        // 4. Judge.
        const uint8_t* previousBack = request + offsetof(ATA_PASS_THROUGH_EX, PreviousTaskFile);
        const uint8_t* currentBack = request + offsetof(ATA_PASS_THROUGH_EX, CurrentTaskFile);
        // Byte 6 of the returned current task file sits in the IDEREGS command-register position;
        // it is tested against kErrBit.
        const bool errSet = (currentBack[6] & kErrBit) != 0;
        const uint8_t command = currentTaskFile.bCommandReg;
        // The checks run in a fixed order: failed call, over-time, error bit, no data to check,
        // short or missing data, then the copy. For example, a call that succeeds after 2.5 s with
        // a 2 s timeout still gets the timeout row.
        uint8_t result = ResultRow::ExecutionPass;
        if (!sent.ok) {
            FailedCallLine(replies);
            result = ResultRow::AtaPassThroughDeviceIoControlFailed;
        } else if (sent.seconds > static_cast<double>(timeoutSeconds)) {
            result = ResultRow::AtaPassThroughDeviceIoControlTimeout;
        } else if (errSet && command != kIdentifyOpcode) {
            result = ResultRow::AtaPassThroughAtaCommandFailed;
        } else if (direction != kDataIn || length == 0) {
            result = ResultRow::ExecutionPass;
        } else if (sent.returned != size || DiskDevice::IsDataMissing(data, length)) {
            result = ResultRow::AtaPassThroughDataMissing;
        } else {
            uint8_t* target = callerBuffer;
            // The device form copies the data into RBuf after resizing it. The caller form copies
            // them into the caller's buffer.
            if (deviceForm) target = d.ResizeReadBuffers(length) ? d.RBuf : nullptr;
            if (target == nullptr) {
                result = ResultRow::AllocateReadBufferFailed;
            } else {
                std::memcpy(target, data, length);
                if (command == kIdentifyOpcode && !IdentifyPassesRegisterRule(replies, target, length, errSet)) {
                    result = ResultRow::AtaPassThroughDataMissing;
                }
            }
        }

        // 5. Hand back the returned pair; the lines only when the command did not pass.
        DiskDevice::CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, previousBack, currentBack);
        if (result != ResultRow::ExecutionPass) {
            // The saved copies are logged because CopyTaskFiles above may have overwritten the
            // caller's registers through aliased out areas.
            DiskDevice::LogTaskFile(Bytes(previousGiven), Bytes(currentGiven), 0, replies, is48Bit);
            DiskDevice::LogTaskFile(previousBack, currentBack, 1, replies, is48Bit);
        }
        return result;
    }
};

}  // namespace route

// A null caller buffer is refused before any allocation or call.
uint8_t DiskDevice::AtaPassThrough(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                   uint8_t* currentTaskFileOut, uint8_t* buffer, const IDEREGS& previousTaskFile,
                                   const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                   int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                   int32_t fillRandomSector) {
    if (buffer == nullptr) return ResultRow::AllocateBufferFailed;
    return route::AtaBuffered::Run(*this, handle, replies, previousTaskFileOut, currentTaskFileOut, buffer,
                                   previousTaskFile, currentTaskFile, direction, length, fillRandomWords, is48Bit,
                                   timeoutSeconds, fillRandomSector);
}

// The device-buffer form takes its data from WBuf and returns them in RBuf.
uint8_t DiskDevice::AtaPassThrough(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                   uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                   const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                   int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                   int32_t fillRandomSector) {
    return route::AtaBuffered::Run(*this, handle, replies, previousTaskFileOut, currentTaskFileOut, nullptr,
                                   previousTaskFile, currentTaskFile, direction, length, fillRandomWords, is48Bit,
                                   timeoutSeconds, fillRandomSector);
}
