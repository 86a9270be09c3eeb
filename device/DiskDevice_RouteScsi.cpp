// DiskDevice: the SCSI pass-through routes, buffered (IOCTL_SCSI_PASS_THROUGH with SptBlock) and
// direct (IOCTL_SCSI_PASS_THROUGH_DIRECT with SptdBlock), each carrying the ATA command in a SAT
// ATA PASS-THROUGH command block.
//
// SptBlock is sent whole (16,496 bytes): the SCSI_PASS_THROUGH header, the sense area at 48 and
// the data area of 16 KiB at 112. SptdBlock is the SCSI_PASS_THROUGH_DIRECT header in its 64-bit
// shape (the data pointer at 24, 56 bytes) followed by its sense area, sent with its own size.
// The command block asks for no ATA registers, so these routes learn none: they hand back the
// task files they were given.
#include <cstring>

#include "device/RouteCaps.h"
#include "device/SatCommandBlock.h"
#include "device/SenseText.h"

namespace {

constexpr uint8_t kStatusGood = 0x00;
// GOOD, CHECK CONDITION and COMMAND TERMINATED; only the last two carry sense data worth decoding.
constexpr uint8_t kStatusCheckCondition = 0x02;
constexpr uint8_t kStatusCommandTerminated = 0x22;

// The status line, and the sense lines of a status that carries sense data, in one colour.
void StatusLines(MessageList& replies, uint8_t status, const uint8_t* sense, uint32_t senseLength, int32_t colour) {
    std::vector<std::string> lines;
    GetScsiStatusLines(status, lines);
    DiskDevice::AddReplies(replies, lines, colour);
    // Other statuses log only the status lines.
    if (status == kStatusCheckCondition || status == kStatusCommandTerminated) {
        DiskDevice::LogSenseInfo(sense, senseLength, lines);
        DiskDevice::AddReplies(replies, lines, colour);
    }
}

// Decoding is capped at the sense area the blocks reserve: a senseLength above SptSenseLength
// decodes SptSenseLength bytes, and a smaller one is used as it is.
uint32_t SenseBytes(uint8_t senseLength) { return senseLength < SptSenseLength ? senseLength : SptSenseLength; }

}  // namespace

namespace route {

// What the two SCSI routes share before the request: the refusal check and the device buffers.
// 0 when the command may be sent.
struct ScsiPrepare {
    // Returns the refusal or allocation row, or 0 to go on; both SCSI routes call it before
    // building their blocks.
    static uint8_t Buffers(DiskDevice& d, Route which, MessageList& replies, uint8_t* previousTaskFileOut,
                           uint8_t* currentTaskFileOut, const IDEREGS& previousGiven, const IDEREGS& currentGiven,
                           int32_t direction, uint32_t length, int32_t is48Bit, int32_t fillRandomWords,
                           int32_t fillRandomSector) {
        // A refused combination of route, direction, 48-bit flag and length returns Refusal's row
        // as it is, before any buffer is touched and without writing the out task files.
        if (uint8_t row = Refusal(which, direction, is48Bit == 1, length, replies)) return row;
        // Allocation failures hand the given task files back before returning, as a completed call
        // would.
        if (direction == kDataIn && !d.ResizeReadBuffers(length)) {
            DiskDevice::CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, Bytes(previousGiven), Bytes(currentGiven));
            return ResultRow::AllocateReadBufferFailed;
        }
        if (direction == kDataOut) {
            if (!d.ResizeWriteBuffer(length)) {
                DiskDevice::CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, Bytes(previousGiven),
                                          Bytes(currentGiven));
                return ResultRow::AllocateWriteBufferFailed;
            }
            // The random fills act on the device write buffer; fillRandomWords wins when both are
            // 1.
            if (fillRandomWords == 1) {
                d.FillRandomWords();
            } else if (fillRandomSector == 1) {
                d.FillRandomSector();
            }
        }
        return 0;
    }
};

}  // namespace route

uint8_t DiskDevice::ScsiPassThrough(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                    uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                    const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                    int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                    int32_t fillRandomSector, uint8_t protocol, uint8_t senseLength) {
    using namespace route;
    direction = NormalDirection(direction);
    // Copies keep the given values for the command block, the IDENTIFY test and the handed-back
    // task files.
    const IDEREGS previousGiven = previousTaskFile;
    const IDEREGS currentGiven = currentTaskFile;

    // 1. Prepare.
    if (uint8_t row = ScsiPrepare::Buffers(*this, Route::Scsi, replies, previousTaskFileOut, currentTaskFileOut,
                                           previousGiven, currentGiven, direction, length, is48Bit,
                                           fillRandomWords, fillRandomSector)) {
        return row;
    }
    // Zeroing the whole 16,496-byte block clears unused command block bytes, the sense area and
    // the reply status before the call.
    std::memset(&SptBlock, 0, sizeof SptBlock);
    // Data is staged in the block's own 16 KiB area: preset for a read, copied from WBuf for a
    // write; the driver never sees RBuf or WBuf on this route.
    if (direction == kDataIn) PresetDataIn(SptBlock.Data, length);
    if (direction == kDataOut && length) std::memcpy(SptBlock.Data, WBuf, length);
    SCSI_PASS_THROUGH& spt = SptBlock.Spt;
    spt.Length = sizeof(SCSI_PASS_THROUGH);
    spt.CdbLength = sat::BuildCommandBlock(spt.Cdb, Bytes(previousGiven), Bytes(currentGiven), is48Bit == 1, protocol,
                                           direction, length);
    // The full sense area is always offered; senseLength only limits how much of it is decoded.
    spt.SenseInfoLength = SptSenseLength;
    spt.DataIn = static_cast<UCHAR>(direction);
    spt.DataTransferLength = length;
    spt.TimeOutValue = static_cast<ULONG>(timeoutSeconds);
    // Both offsets count from the start of SptBlock, which is why the whole block goes down and
    // comes back.
    spt.DataBufferOffset = offsetof(_SPT_BLOCK, Data);
    spt.SenseInfoOffset = offsetof(_SPT_BLOCK, Sense);

    // 2. Out.
    LogTaskFile(Bytes(previousGiven), Bytes(currentGiven), 0, replies, is48Bit);

    // 3. Send the whole block.
    const Sent sent = SendTimed(handle, IOCTL_SCSI_PASS_THROUGH, &SptBlock, sizeof SptBlock);
    const bool dataIn = direction == kDataIn && length != 0;
    // Read data is copied to RBuf right after the call, before judging and whatever the outcome,
    // so the checks below run on RBuf.
    if (dataIn) std::memcpy(RBuf, SptBlock.Data, length);

    // 4. Judge.
    uint8_t result = ResultRow::ExecutionPass;
    // The first match wins: failed call, bad SCSI status with its red lines, over time, then
    // missing data or, for IDENTIFY, rejected data.
    if (!sent.ok) {
        FailedCallLine(replies);
        result = ResultRow::ScsiPassThroughDeviceIoControlFailed;
    } else if (spt.ScsiStatus != kStatusGood) {
        StatusLines(replies, spt.ScsiStatus, SptBlock.Sense, SenseBytes(senseLength), ReplyRed);
        result = ResultRow::ScsiPassThroughScsiStatusError;
    } else if (sent.seconds > static_cast<double>(timeoutSeconds)) {
        result = ResultRow::ScsiPassThroughDeviceIoControlTimeout;
    } else if (dataIn && IsDataMissing(RBuf, length)) {
        result = ResultRow::ScsiPassThroughDataMissing;
    } else if (dataIn && currentGiven.bCommandReg == kIdentifyOpcode && !IdentifyPassesScsiRule(replies, RBuf, length)) {
        result = ResultRow::ScsiPassThroughDataMissing;
    }

    // 5. The given registers go back unchanged.
    CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, Bytes(previousGiven), Bytes(currentGiven));
    LogTaskFile(Bytes(previousGiven), Bytes(currentGiven), 1, replies, is48Bit);
    return result;
}

uint8_t DiskDevice::ScsiPassThroughDirect(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                          uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                          const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                          int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                          int32_t fillRandomSector, uint8_t protocol, uint8_t senseLength) {
    using namespace route;
    direction = NormalDirection(direction);
    const IDEREGS previousGiven = previousTaskFile;
    const IDEREGS currentGiven = currentTaskFile;

    // 1. Prepare.
    if (uint8_t row = ScsiPrepare::Buffers(*this, Route::ScsiDirect, replies, previousTaskFileOut,
                                           currentTaskFileOut, previousGiven, currentGiven, direction, length,
                                           is48Bit, fillRandomWords, fillRandomSector)) {
        return row;
    }
    // Only the header and its sense area are zeroed; the data lives in RBuf or WBuf.
    std::memset(&SptdBlock, 0, sizeof SptdBlock);
    // The driver reads straight into RBuf, so RBuf is preset here and judged in place later, with
    // no copy.
    if (direction == kDataIn) PresetDataIn(RBuf, length);
    SCSI_PASS_THROUGH_DIRECT& sptd = SptdBlock.Sptd;
    sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    sptd.CdbLength = sat::BuildCommandBlock(sptd.Cdb, Bytes(previousGiven), Bytes(currentGiven), is48Bit == 1,
                                            protocol, direction, length);
    sptd.SenseInfoLength = SptSenseLength;
    sptd.DataIn = static_cast<UCHAR>(direction);
    sptd.DataTransferLength = length;
    sptd.TimeOutValue = static_cast<ULONG>(timeoutSeconds);
    // The driver is pointed at RBuf for a read, WBuf for a write, and null without data; these
    // buffers must stay allocated and in place until the call returns.
    sptd.DataBuffer = direction == kDataIn ? RBuf : direction == kDataOut ? WBuf : nullptr;
    // The sense offset counts from the start of SptdBlock, just past the 56-byte header.
    sptd.SenseInfoOffset = offsetof(_SPTD_BLOCK, Sense);

    // 2. Out.
    LogTaskFile(Bytes(previousGiven), Bytes(currentGiven), 0, replies, is48Bit);

    // 3. Send.
    const Sent sent = SendTimed(handle, IOCTL_SCSI_PASS_THROUGH_DIRECT, &SptdBlock, sizeof SptdBlock);
    // A zero-length read skips the data checks.
    const bool dataIn = direction == kDataIn && length != 0;

    // 4. Judge.
    uint8_t result = ResultRow::ExecutionPass;
    // The order matches the buffered route, with the direct route's rows.
    if (!sent.ok) {
        FailedCallLine(replies);
        result = ResultRow::ScsiPassThroughDirectDeviceIoControlFailed;
    } else if (sptd.ScsiStatus != kStatusGood) {
        StatusLines(replies, sptd.ScsiStatus, SptdBlock.Sense, SenseBytes(senseLength), ReplyRed);
        result = ResultRow::ScsiPassThroughDirectScsiStatusError;
    } else if (sent.seconds > static_cast<double>(timeoutSeconds)) {
        result = ResultRow::ScsiPassThroughDirectDeviceIoControlTimeout;
    } else if (dataIn && IsDataMissing(RBuf, length)) {
        result = ResultRow::ScsiPassThroughDirectDataMissing;
    } else if (dataIn && currentGiven.bCommandReg == kIdentifyOpcode && !IdentifyPassesScsiRule(replies, RBuf, length)) {
        result = ResultRow::ScsiPassThroughDirectDataMissing;
    }

    // 5. The given registers go back unchanged; after the In line, the status in white when
    // the device answered.
    CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, Bytes(previousGiven), Bytes(currentGiven));
    LogTaskFile(Bytes(previousGiven), Bytes(currentGiven), 1, replies, is48Bit);
    // These three results all follow a GOOD status, so the white lines report that status; a
    // failed call adds nothing here, and a bad status was already written in red.
    if (result == ResultRow::ScsiPassThroughDirectDeviceIoControlTimeout || result == ResultRow::ScsiPassThroughDirectDataMissing || result == ResultRow::ExecutionPass) {
        StatusLines(replies, sptd.ScsiStatus, SptdBlock.Sense, SenseBytes(senseLength), ReplyWhite);
    }
    return result;
}
