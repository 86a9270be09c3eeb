// DiskDevice: the two IOCTL_SCSI_MINIPORT routes. Both requests start with an SRB_IO_CONTROL
// header (28 bytes) and travel in TempBuf, the same buffer for input and output.
//
// "CMD_IDE " (ScsiMiniport, caller's-buffer and device-buffer forms), 72 + length bytes:
//    0 header length 28 | 4 signature | 12 timeout | 16 control code 4202Ch | 20 return code
//   24 length of what follows (44 + data length) | 28 44 (u16) | 30 flags (u16) | 32 path id,
//   target id, LUN | 35 extra byte count | 36 data length | 40 data offset 44 | 44-50 current
//   task file bytes 0-6 | 51-55 previous LBA low, mid, high, features, count | 56 extra bytes
//   (16) | 72 data. The registers after the command come back at 44-55.
//
// "LSILOGIC" (LsiMiniport), 188 + length bytes:
//    0 header length 28 | 4 signature | 12 timeout | 16 control code 0 | 20 return code
//   24 length of what follows (160 + data length) | 28 4 | 29 32 | 30 0 | 31 SCSI status
//   (returned) | 32 port number | 33 LUN | 34 command block length | 44 direction | 46 timeout
//   (u16) | 48 data length | 52 address of the sense area (the request's own address + 156; a
//   64-bit address filling bytes 52-59) | 60 SAT command block (16) | 156 sense area (32) |
//   188 data. No registers come back: the route hands back the task files it was given.
#include <cstdio>
#include <cstring>

#include "device/RouteCaps.h"
#include "device/SatCommandBlock.h"
#include "device/SenseText.h"

namespace {

constexpr uint32_t kHeaderLength = sizeof(SRB_IO_CONTROL);   // 28

// CMD_IDE request.
constexpr uint32_t kCmdIdeDataOffset = 72;
constexpr uint32_t kCmdIdeBlockOffset = 44;                   // from offset 28, where it starts
constexpr uint32_t kCmdIdeControlCode = 0x4202C;
// Bits of the u16 flags at offset 30: at most one data direction, 0x04 for a 48-bit command, 0x08
// when extra bytes are copied.
constexpr uint16_t kCmdIdeDataOut = 0x01, kCmdIdeDataIn = 0x02, kCmdIde48Bit = 0x04, kCmdIdeExtra = 0x08;
constexpr uint32_t kCmdIdeExtraBytes = 16;

// LSILOGIC request.
constexpr uint32_t kLsiDataOffset = 188;
constexpr uint32_t kLsiSenseOffset = 156;
constexpr uint32_t kLsiSenseBytes = 32;
constexpr uint8_t kLsiDataIn = 0x10, kLsiDataOut = 0x08;

constexpr uint8_t kStatusGood = 0x00;

// Fills the 28-byte SRB_IO_CONTROL head of TempBuf: the 8 signature characters go in without their
// terminating zero, the return code is cleared, and following is the byte count after the header.
void WriteHeader(uint8_t* request, const char (&signature)[9], int32_t timeoutSeconds, uint32_t controlCode,
                 uint32_t following) {
    route::PutU32(request + 0, kHeaderLength);
    std::memcpy(request + 4, signature, 8);
    route::PutU32(request + 12, static_cast<uint32_t>(timeoutSeconds));
    route::PutU32(request + 16, controlCode);
    route::PutU32(request + 20, 0);
    route::PutU32(request + 24, following);
}

// Little-endian reads of the built request: bytes 2C 20 04 00 at offset 16 give 0x4202C.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A CMD_IDE request whose flags or length do not fit its direction (row 103).
bool CmdIdeFits(const uint8_t* request, int32_t direction, uint32_t length) {
    // Checks the built request rather than the arguments, so it catches a flags word that
    // disagrees with the direction: both data bits set fails, and each bit must be set exactly
    // when the direction names it.
    const uint16_t flags = GetU16(request + 30);
    const bool in = (flags & kCmdIdeDataIn) != 0;
    const bool out = (flags & kCmdIdeDataOut) != 0;
    if (in && out) return false;
    if (in != (direction == route::kDataIn) || out != (direction == route::kDataOut)) return false;
    // Last, the length field at 36 must equal the caller's length; a 512-byte read with flags 0x02
    // and 512 there passes.
    return GetU32(request + 36) == length;
}

void White(MessageList& replies, const char* text) { replies.push_back(_MESSAGE_REPLY{AnsiString(text), ReplyWhite}); }

}  // namespace

namespace route {

// Builds, sends and judges one CMD_IDE request in TempBuf for both public ScsiMiniport forms. A
// null callerBuffer selects the device-buffer form, where data goes out from WBuf and comes back
// in RBuf.
struct CmdIde {
    static uint8_t Run(DiskDevice& d, HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                       uint8_t* currentTaskFileOut, uint8_t* callerBuffer, const IDEREGS& previousTaskFile,
                       const IDEREGS& currentTaskFile, int32_t direction, uint32_t length, int32_t fillRandomWords,
                       int32_t is48Bit, int32_t timeoutSeconds, const SCSI_ADDRESS* scsiAddress, int32_t hasExtra,
                       uint8_t extraCount, const uint8_t* extraBytes, int32_t fillRandomSector) {
        const bool deviceForm = callerBuffer == nullptr;
        // After this, only kDataIn and kDataOut are tested; any other direction sends no data and
        // sets no direction flag.
        direction = NormalDirection(direction);
        // Copies, so the IDENTIFY checks still see the given registers after step 5 writes the out
        // pointers, which may point at the caller's own IDEREGS.
        const IDEREGS previousGiven = previousTaskFile;
        const IDEREGS currentGiven = currentTaskFile;

        // 1. Prepare: TempBuf zeroed to the request size, then the data.
        const uint32_t size = kCmdIdeDataOffset + length;
        // The request is 72 bytes plus the data, 584 for a 512-byte sector; if TempBuf cannot take
        // it, the call ends before anything is logged or sent.
        if (!d.ResizeTempBuffer(size)) return ResultRow::AllocateTempBufferFailed;
        uint8_t* request = d.TempBuf;
        uint8_t* data = request + kCmdIdeDataOffset;
        if (direction == kDataIn) {
            // The data area is preset before sending; IsDataMissing later judges this same area,
            // and RBuf or the caller's buffer only gets a copy of it.
            PresetDataIn(data, length);
        } else if (direction == kDataOut) {
            uint8_t* source = callerBuffer;
            if (deviceForm) {
                // The device-buffer form sends from WBuf, which must first hold length bytes; a
                // failed resize ends the call before anything is sent.
                if (!d.ResizeWriteBuffer(length)) return ResultRow::AllocateWriteBufferFailed;
                source = d.WBuf;
                // fillRandomWords wins when both fills are 1; values other than 1 send the data as
                // it stands.
                if (fillRandomWords == 1) {
                    d.FillRandomWords();
                } else if (fillRandomSector == 1) {
                    d.FillRandomSector();
                }
            } else if (fillRandomWords == 1) {
                d.FillRandomWords(source, length);
            } else if (fillRandomSector == 1) {
                d.FillRandomSector(source, length);
            }
            // Length 0 skips the copy, so a null source is never read.
            if (length) std::memcpy(data, source, length);
        }
        // Following counts block plus data: 44 + 512 = 556 for one sector, the request size 584
        // less the 28-byte header.
        WriteHeader(request, "CMD_IDE ", timeoutSeconds, kCmdIdeControlCode, kCmdIdeBlockOffset + length);
        PutU16(request + 28, kCmdIdeBlockOffset);
        // Extra bytes are used only when asked for, counted and present; otherwise flag 0x08 stays
        // clear and bytes 35 and 56-71 stay zero.
        const bool extra = hasExtra == 1 && extraCount != 0 && extraBytes != nullptr;
        // A 48-bit read with extra bytes, for example, gets 0x02 | 0x04 | 0x08 = 0x0E.
        uint16_t flags = direction == kDataOut ? kCmdIdeDataOut : direction == kDataIn ? kCmdIdeDataIn : 0;
        if (is48Bit == 1) flags |= kCmdIde48Bit;
        if (extra) flags |= kCmdIdeExtra;
        PutU16(request + 30, flags);
        // Without an address, path id, target id and LUN stay 0 from the zeroed buffer.
        if (scsiAddress) {
            request[32] = scsiAddress->PathId;
            request[33] = scsiAddress->TargetId;
            request[34] = scsiAddress->Lun;
        }
        if (extra) {
            // The extra bytes are never used by this system; the request has room for 16.
            const uint8_t count = extraCount < kCmdIdeExtraBytes ? extraCount : kCmdIdeExtraBytes;
            // The count is capped at the room there is: 20 asked gives 16 copied.
            request[35] = count;
            std::memcpy(request + 56, extraBytes, count);
        }
        PutU32(request + 36, length);
        // The data offset counts from byte 28, so the data starts at 28 + 44 = 72.
        PutU32(request + 40, kCmdIdeBlockOffset);
        const uint8_t* current = Bytes(currentGiven);
        const uint8_t* previous = Bytes(previousGiven);
        // Current task file bytes 0-6 go to 44-50, leaving its eighth byte out; previous bytes
        // 2-4, then 0-1, fill 51-55.
        std::memcpy(request + 44, current, 7);
        request[51] = previous[2];
        request[52] = previous[3];
        request[53] = previous[4];
        request[54] = previous[0];
        request[55] = previous[1];
        // The check runs after the request is built, so a mismatch returns the failure row before
        // anything is logged or sent.
        if (!CmdIdeFits(request, direction, length)) return ResultRow::ScsiMiniportCommandFailed;

        // 2. Out.
        DiskDevice::LogTaskFile(previous, current, 0, replies, is48Bit);

        // 3. Send.
        const Sent sent = SendTimed(handle, IOCTL_SCSI_MINIPORT, request, size);

        // 4. Judge.
        const bool errSet = (request[50] & kErrBit) != 0;
        // A zero-byte read skips the data checks and the copy, so with a good reply it passes.
        const bool dataIn = direction == kDataIn && length != 0;
        // Exactly one branch below sets the result, tested in this order: failed call, over time,
        // ERR in byte 50 (where the command byte went and the returned status comes back), short
        // or missing data, then the copy.
        uint8_t result = ResultRow::ExecutionPass;
        if (!sent.ok) {
            FailedCallLine(replies);
            result = ResultRow::ScsiMiniportDeviceIoControlFailed;
        } else if (sent.seconds > static_cast<double>(timeoutSeconds)) {
            char line[96];
            std::snprintf(line, sizeof line, "Timeout Spec. : %d Sec.", static_cast<int>(timeoutSeconds));
            White(replies, line);
            std::snprintf(line, sizeof line, "DeviceIoControl Command Time : %.2f Sec.", sent.seconds);
            White(replies, line);
            result = ResultRow::ScsiMiniportDeviceIoControlTimeout;
        } else if (errSet) {
            // An ERR on IDENTIFY hands nothing back and logs nothing.
            if (currentGiven.bCommandReg == kIdentifyOpcode) return ResultRow::ScsiMiniportAtaCommandFailed;
            result = ResultRow::ScsiMiniportAtaCommandFailed;
        } else if (dataIn && (sent.returned != size || DiskDevice::IsDataMissing(data, length))) {
            result = ResultRow::ScsiMiniportDataMissing;
        } else if (dataIn) {
            uint8_t* target = callerBuffer;
            // The device form sizes RBuf only now, after a clean reply; the caller form copies
            // straight into the caller's buffer.
            if (deviceForm) target = d.ResizeReadBuffers(length) ? d.RBuf : nullptr;
            if (target == nullptr) {
                result = ResultRow::AllocateReadBufferFailed;
            } else {
                std::memcpy(target, data, length);
                // IDENTIFY data must also pass IdentifyPassesScsiRule; failing it counts as
                // missing data, although the copy has already been made.
                if (currentGiven.bCommandReg == kIdentifyOpcode && !IdentifyPassesScsiRule(replies, target, length)) {
                    result = ResultRow::ScsiMiniportDataMissing;
                }
            }
        }

        // 5. Hand back the returned registers and log them.
        uint8_t previousBack[8] = {}, currentBack[8] = {};
        // Registers are read back from bytes 44-55 whatever the result: into local copies for the
        // In line, and into the caller's out pointers.
        DiskDevice::CopyMiniportRegisters(previousBack, currentBack, request);
        DiskDevice::CopyMiniportRegisters(previousTaskFileOut, currentTaskFileOut, request);
        DiskDevice::LogTaskFile(previousBack, currentBack, 1, replies, is48Bit);
        return result;
    }
};

}  // namespace route

// Caller-buffer form: a null buffer returns AllocateBufferFailed at once, so only the overload
// below reaches the device-buffer form.
uint8_t DiskDevice::ScsiMiniport(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                 uint8_t* currentTaskFileOut, uint8_t* buffer, const IDEREGS& previousTaskFile,
                                 const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                 int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                 const SCSI_ADDRESS* scsiAddress, int32_t hasExtra, uint8_t extraCount,
                                 const uint8_t* extraBytes, int32_t fillRandomSector) {
    if (buffer == nullptr) return ResultRow::AllocateBufferFailed;
    return route::CmdIde::Run(*this, handle, replies, previousTaskFileOut, currentTaskFileOut, buffer,
                              previousTaskFile, currentTaskFile, direction, length, fillRandomWords, is48Bit,
                              timeoutSeconds, scsiAddress, hasExtra, extraCount, extraBytes, fillRandomSector);
}

// Device-buffer form: data goes out from WBuf and comes back in RBuf.
uint8_t DiskDevice::ScsiMiniport(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                 uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                 const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                 int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                 const SCSI_ADDRESS* scsiAddress, int32_t hasExtra, uint8_t extraCount,
                                 const uint8_t* extraBytes, int32_t fillRandomSector) {
    return route::CmdIde::Run(*this, handle, replies, previousTaskFileOut, currentTaskFileOut, nullptr,
                              previousTaskFile, currentTaskFile, direction, length, fillRandomWords, is48Bit,
                              timeoutSeconds, scsiAddress, hasExtra, extraCount, extraBytes, fillRandomSector);
}

// Sends the ATA command as a SAT command block inside an LSILOGIC request; unlike CMD_IDE it has
// no caller-buffer form, and its judge order differs.
uint8_t DiskDevice::LsiMiniport(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                int32_t fillRandomSector, uint8_t protocol, uint8_t senseLength,
                                const SCSI_ADDRESS* scsiAddress) {
    using namespace route;
    direction = NormalDirection(direction);
    // Copies keep the given values for the command block, the IDENTIFY test and the handed-back
    // task files, even if the out pointers alias the caller's IDEREGS.
    const IDEREGS previousGiven = previousTaskFile;
    const IDEREGS currentGiven = currentTaskFile;

    // 1. Prepare: TempBuf zeroed to the request size, then the data.
    const uint32_t size = kLsiDataOffset + length;
    // The request is 188 bytes plus the data, 700 for a 512-byte sector.
    if (!ResizeTempBuffer(size)) return ResultRow::AllocateTempBufferFailed;
    uint8_t* request = TempBuf;
    uint8_t* data = request + kLsiDataOffset;
    if (direction == kDataIn) {
        PresetDataIn(data, length);
    } else if (direction == kDataOut) {
        // Data out always comes from WBuf: the random fills apply there, and fillRandomWords wins
        // when both are 1.
        if (!ResizeWriteBuffer(length)) return ResultRow::AllocateWriteBufferFailed;
        if (fillRandomWords == 1) {
            FillRandomWords();
        } else if (fillRandomSector == 1) {
            FillRandomSector();
        }
        if (length) std::memcpy(data, WBuf, length);
    }
    // Following is 188 - 28 + length, 672 for a 512-byte sector; the control code is 0.
    WriteHeader(request, "LSILOGIC", timeoutSeconds, 0, kLsiDataOffset - kHeaderLength + length);
    request[28] = 4;
    request[29] = 32;
    // Only port number and LUN are sent; without an address both stay 0.
    if (scsiAddress) {
        request[32] = scsiAddress->PortNumber;
        request[33] = scsiAddress->Lun;
    }
    // BuildCommandBlock writes the SAT block at 60 from the given task files and returns its
    // length, which goes in byte 34.
    request[34] = sat::BuildCommandBlock(request + 60, Bytes(previousGiven), Bytes(currentGiven), is48Bit == 1,
                                         protocol, direction, length);
    request[44] = direction == kDataIn ? kLsiDataIn : direction == kDataOut ? kLsiDataOut : 0;
    // Only the low 16 bits of the timeout fit this field.
    PutU16(request + 46, static_cast<uint16_t>(timeoutSeconds));
    PutU32(request + 48, length);
    // The absolute address of TempBuf + 156 goes in, so nothing may resize TempBuf between here
    // and the send, or the driver would be pointed at memory no longer in use.
    PutU64(request + 52, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(request + kLsiSenseOffset)));

    // 2. Out.
    LogTaskFile(Bytes(previousGiven), Bytes(currentGiven), 0, replies, is48Bit);

    // 3. Send.
    const Sent sent = SendTimed(handle, IOCTL_SCSI_MINIPORT, request, size);

    // 4. Judge.
    const uint8_t status = request[31];
    const bool dataIn = direction == kDataIn && length != 0;
    uint8_t result = ResultRow::ExecutionPass;
    // Unlike CMD_IDE, a bad SCSI status is reported before an overlong call, so a slow call that
    // also failed shows only the status lines.
    if (!sent.ok) {
        FailedCallLine(replies);
        result = ResultRow::ScsiMiniportDeviceIoControlFailed;
    } else if (status != kStatusGood) {
        std::vector<std::string> lines;
        GetScsiStatusLines(status, lines);
        AddReplies(replies, lines, ReplyRed);
        // Only CHECK CONDITION (0x02) and COMMAND TERMINATED (0x22) carry sense data to decode;
        // other statuses log the status lines alone.
        if (status == 0x02 || status == 0x22) {
            // The sense area holds 32 bytes: no more are decoded, whatever the command asks.
            LogSenseInfo(request + kLsiSenseOffset, senseLength < kLsiSenseBytes ? senseLength : kLsiSenseBytes, lines);
            AddReplies(replies, lines, ReplyRed);
        }
        result = ResultRow::ScsiPassThroughDirectScsiStatusError;
    } else if (sent.seconds > static_cast<double>(timeoutSeconds)) {
        result = ResultRow::ScsiMiniportDeviceIoControlTimeout;
    } else if (dataIn && !ResizeReadBuffers(length)) {
        result = ResultRow::AllocateReadBufferFailed;
    } else if (dataIn) {
        std::memcpy(RBuf, data, length);
        // The checks run on the RBuf copy, and IDENTIFY data must also pass
        // IdentifyPassesScsiRule.
        if (IsDataMissing(RBuf, length)) {
            result = ResultRow::ScsiMiniportDataMissing;
        } else if (currentGiven.bCommandReg == kIdentifyOpcode && !IdentifyPassesScsiRule(replies, RBuf, length)) {
            result = ResultRow::ScsiMiniportDataMissing;
        }
    }

    // 5. The given registers go back unchanged.
    CopyTaskFiles(previousTaskFileOut, currentTaskFileOut, Bytes(previousGiven), Bytes(currentGiven));
    LogTaskFile(Bytes(previousGiven), Bytes(currentGiven), 1, replies, is48Bit);
    return result;
}
