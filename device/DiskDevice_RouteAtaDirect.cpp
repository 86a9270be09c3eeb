// DiskDevice: the direct ATA pass-through route (IOCTL_ATA_PASS_THROUGH_DIRECT), in its
// caller's-buffer and device-buffer forms.
//
// The request is the AtaPtd member, an ATA_PASS_THROUGH_DIRECT in its 64-bit shape (48 bytes:
// the data pointer at offset 24, the previous and current task files at 32 and 40), sent with
// its own size for input and output. The data stay where they are: the caller's buffer, or
// RBuf (in) and WBuf (out).
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/RouteCaps.h"

namespace {

// The flags of a direct request: data in 03h, data out 05h (DRDY required with either),
// 48-bit 08h, DMA opcode 10h.
USHORT DirectFlags(int32_t direction, int32_t is48Bit, uint8_t command) {
    USHORT flags = 0;
    // Both data directions also require DRDY. A 48-bit DMA read gives 03h | 08h | 10h = 1Bh.
    if (direction == route::kDataIn) flags = ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_DATA_IN;
    if (direction == route::kDataOut) flags = ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_DATA_OUT;
    if (is48Bit == 1) flags |= ATA_FLAGS_48BIT_COMMAND;
    if (IsAtaDmaOpcode(command)) flags |= ATA_FLAGS_USE_DMA;
    return flags;
}

}  // namespace

namespace route {

// Holds the steps that both direct forms share; callerBuffer is null for the device-buffer form.
struct AtaDirect {
    static uint8_t Run(DiskDevice& d, HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                       uint8_t* currentTaskFileOut, uint8_t* callerBuffer, const IDEREGS& previousTaskFile,
                       const IDEREGS& currentTaskFile, int32_t direction, uint32_t length, int32_t fillRandomWords,
                       int32_t is48Bit, int32_t timeoutSeconds, int32_t fillRandomSector) {
        const bool deviceForm = callerBuffer == nullptr;
        direction = NormalDirection(direction);

        // 1. Prepare: the data buffer, then the request.
        uint8_t* data = callerBuffer;
        if (deviceForm) {
            // If an allocation fails, both out task files receive eight zero bytes. This differs
            // from the buffered route, which leaves them untouched.
            static const uint8_t kZeros[8] = {};
            if (direction == kDataIn && !d.ResizeReadBuffers(length)) {
                DiskDevice::CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, kZeros, kZeros);
                return ResultRow::AllocateReadBufferFailed;
            }
            if (direction == kDataOut && !d.ResizeWriteBuffer(length)) {
                DiskDevice::CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, kZeros, kZeros);
                return ResultRow::AllocateWriteBufferFailed;
            }
            // With no data direction, data is null and nothing is preset or filled.
            data = direction == kDataIn ? d.RBuf : direction == kDataOut ? d.WBuf : nullptr;
        }
        if (direction == kDataIn) {
            PresetDataIn(data, length);
        } else if (direction == kDataOut) {
            if (fillRandomWords == 1) {
                // The device form fills WBuf in place, while the caller form fills the caller's
                // buffer. Word fill takes priority when both switches are 1.
                deviceForm ? d.FillRandomWords() : d.FillRandomWords(data, length);
            } else if (fillRandomSector == 1) {
                deviceForm ? d.FillRandomSector() : d.FillRandomSector(data, length);
            }
        }
        ATA_PASS_THROUGH_DIRECT& request = d.AtaPtd;
        // AtaPtd is reused on every call, so it is cleared first and no field from an earlier
        // request can leak into this one.
        std::memset(&request, 0, sizeof request);
        request.Length = sizeof(ATA_PASS_THROUGH_DIRECT);
        request.AtaFlags = DirectFlags(direction, is48Bit, currentTaskFile.bCommandReg);
        request.DataTransferLength = length;
        request.TimeOutValue = static_cast<ULONG>(timeoutSeconds);
        // The device reads or writes directly at data. A zero length or the no-data direction
        // passes a null pointer instead.
        request.DataBuffer = (length == 0 || direction == kNoData) ? nullptr : data;
        std::memcpy(request.PreviousTaskFile, &previousTaskFile, 8);
        std::memcpy(request.CurrentTaskFile, &currentTaskFile, 8);
        if (!deviceForm) {
            // Only the caller form saves the sent pair, current in slot 0 and previous in slot 1.
            // This saved pair is logged in step 5 when the command does not pass.
            std::memcpy(&d.SentTaskFiles[0], &currentTaskFile, 8);
            std::memcpy(&d.SentTaskFiles[1], &previousTaskFile, 8);
        }

        // 2. The device-buffer form logs the registers before the call.
        if (deviceForm) {
            // The device form logs the pair before the call, so the sent registers appear even if
            // the call fails.
            DiskDevice::LogTaskFile(request.PreviousTaskFile, request.CurrentTaskFile, 0, replies, is48Bit);
        }

        // 3. Send.
        const Sent sent = SendTimed(handle, IOCTL_ATA_PASS_THROUGH_DIRECT, &request, sizeof request);

        // 4. Judge.
        const uint8_t* previousBack = request.PreviousTaskFile;
        const uint8_t* currentBack = request.CurrentTaskFile;
        const bool errSet = (currentBack[6] & kErrBit) != 0;
        const uint8_t command = currentTaskFile.bCommandReg;
        uint8_t result = ResultRow::ExecutionPass;
        bool identifyFailed = false;
        if (!sent.ok) {
            FailedCallLine(replies);
            result = ResultRow::AtaPassThroughDirectDeviceIoControlFailed;
        } else if (sent.seconds > static_cast<double>(timeoutSeconds)) {
            result = ResultRow::AtaPassThroughDirectDeviceIoControlTimeout;
        } else if (errSet && command != kIdentifyOpcode) {
            result = ResultRow::AtaPassThroughDirectAtaCommandFailed;
        } else if (direction != kDataIn || length == 0) {
            result = ResultRow::ExecutionPass;
        } else if (sent.returned != sizeof request || DiskDevice::IsDataMissing(data, length)) {
            result = ResultRow::AtaPassThroughDirectDataMissing;
        } else if (command == kIdentifyOpcode && !IdentifyPassesRegisterRule(replies, data, length, errSet)) {
            result = ResultRow::AtaPassThroughDirectDataMissing;
            // Marks an IDENTIFY rejected by the register rule, so the caller form omits the
            // sent-pair line for it.
            identifyFailed = true;
        }

        // 5. Hand back the returned pair, then the lines of the form.
        uint8_t previousCopy[8], currentCopy[8];
        // The returned pair is copied out of AtaPtd once, and that copy is both handed back and
        // logged.
        std::memcpy(previousCopy, previousBack, 8);
        std::memcpy(currentCopy, currentBack, 8);
        DiskDevice::CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, previousCopy, currentCopy);
        // The device form logs the returned pair on every outcome. The caller form logs it only
        // when the command did not pass.
        if (deviceForm) {
            DiskDevice::LogTaskFile(previousCopy, currentCopy, 1, replies, is48Bit);
        } else if (result != ResultRow::ExecutionPass) {
            if (!identifyFailed) {
                // Slots 1 and 0 are swapped back into previous-then-current order for the log.
                DiskDevice::LogTaskFile(reinterpret_cast<const uint8_t*>(&d.SentTaskFiles[1]),
                                        reinterpret_cast<const uint8_t*>(&d.SentTaskFiles[0]), 0, replies, is48Bit);
            }
            DiskDevice::LogTaskFile(previousCopy, currentCopy, 1, replies, is48Bit);
        }
        return result;
    }
};

}  // namespace route

uint8_t DiskDevice::AtaPassThroughDirect(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                         uint8_t* currentTaskFileOut, uint8_t* buffer,
                                         const IDEREGS& previousTaskFile, const IDEREGS& currentTaskFile,
                                         int32_t direction, uint32_t length, int32_t fillRandomWords,
                                         int32_t is48Bit, int32_t timeoutSeconds, int32_t fillRandomSector) {
    // A null caller buffer is refused before anything is sent, and the out task files are left
    // untouched.
    if (buffer == nullptr) return ResultRow::AllocateBufferFailed;
    return route::AtaDirect::Run(*this, handle, replies, previousTaskFileOut, currentTaskFileOut, buffer,
                                 previousTaskFile, currentTaskFile, direction, length, fillRandomWords, is48Bit,
                                 timeoutSeconds, fillRandomSector);
}

uint8_t DiskDevice::AtaPassThroughDirect(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                         uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                         const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                         int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                         int32_t fillRandomSector) {
    // The device-buffer form keeps its data in RBuf or WBuf, so a caller reads the results from
    // there.
    return route::AtaDirect::Run(*this, handle, replies, previousTaskFileOut, currentTaskFileOut, nullptr,
                                 previousTaskFile, currentTaskFile, direction, length, fillRandomWords, is48Bit,
                                 timeoutSeconds, fillRandomSector);
}
