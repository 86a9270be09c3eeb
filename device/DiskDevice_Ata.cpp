// DiskDevice: the generic ATA command. From the opcode it decides whether the command is a
// 48-bit one, how the registers are placed in the two task files, which data direction and
// SAT protocol the command has and how many bytes it must move; it refuses a call whose data
// arguments contradict the opcode, then picks one pass-through route from the route values
// and hands the command over. Exceptions of the route are not caught here: they reach the
// caller, which reports them under its own name.
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/DiskDevice.h"
#include "device/RouteCaps.h"

namespace {

constexpr uint8_t kVendorUniqueOpcode = 0xFF;

inline uint8_t Low(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }
inline uint8_t High(int32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

// The outcome of the data check: the direction, length and protocol handed to the route, or
// the text of a refusal.
struct DataPlan {
    const char* refusal = nullptr;
    int64_t expected = -1;          // for the length refusals
    bool lengthRefusal = false;
    AtaDirection direction = AtaDirection::None;
    uint32_t length = 0;
    uint8_t protocol = AtaProtocol::NonData;
};

// The checks of one data direction: the arguments ask for `length` bytes in direction `asked`.
DataPlan CheckData(const AtaOpcodeInfo& op, uint8_t command, int64_t expected, AtaDirection asked, int32_t length,
                   int32_t skipChecks) {
    const bool in = asked == AtaDirection::In;
    DataPlan plan;
    if (skipChecks == 0) {
        const AtaDirection opposite = in ? AtaDirection::Out : AtaDirection::In;
        if (op.direction == opposite) {
            plan.refusal = in ? "Parameter Error : IN() -> OUT()" : "Parameter Error : OUT() -> IN()";
            return plan;
        }
        if (op.direction == AtaDirection::None) {
            plan.refusal = in ? "Parameter Error : Delete IN()" : "Parameter Error : Delete OUT()";
            return plan;
        }
        if (expected >= 0 && expected != length) {
            plan.refusal = in ? "Parameter Error - Data Length Error [ IN(" : "Parameter Error - Data Length Error [ OUT(";
            plan.expected = expected;
            plan.lengthRefusal = true;
            return plan;
        }
    }
    plan.direction = asked;
    plan.length = static_cast<uint32_t>(length);
    plan.protocol = op.protocol;
    if (command == kVendorUniqueOpcode || op.direction == AtaDirection::Open) {
        plan.protocol = in ? AtaProtocol::PioIn : AtaProtocol::PioOut;
    }
    return plan;
}

}  // namespace

uint8_t DiskDevice::ATA(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                        uint8_t* currentTaskFileOut, uint32_t ideCommandBase, uint32_t ideControlBase,
                        uint8_t isMaster, int32_t command, int32_t features, int32_t sectorCount, int32_t lbaLow,
                        int32_t lbaMid, int32_t lbaHigh, uint8_t device, int32_t inLength, int32_t outLength,
                        int32_t fillRandomWords, int32_t reserved1, int32_t timeoutSeconds, int32_t buffered,
                        int32_t isScsi, int32_t usePortIo, SCSI_ADDRESS* scsiAddress, int32_t reserved2,
                        uint32_t osVersion, int32_t fillRandomSector, int32_t force48Bit, int32_t isUsbOrSas,
                        int32_t force28Bit, int32_t isRaid, int32_t skipChecks, int32_t reserved3) {
    // The IDE ports, the master flag and the reserved values would only reach the port-I/O
    // route, which this system does not provide.
    (void)ideCommandBase;
    (void)ideControlBase;
    (void)isMaster;
    (void)reserved1;
    (void)reserved2;
    (void)reserved3;

    const uint8_t opcode = Low(command);
    const AtaOpcodeInfo& op = AtaOpcode(opcode);

    // 1-2. Both task files cleared, then the registers placed.
    std::memset(&CurrentTaskFile, 0, sizeof CurrentTaskFile);
    std::memset(&PreviousTaskFile, 0, sizeof PreviousTaskFile);
    IDEREGS& cur = CurrentTaskFile;
    IDEREGS& prev = PreviousTaskFile;
    if (op.is48Bit) {
        cur.bFeaturesReg = Low(features);
        prev.bFeaturesReg = High(features);
        cur.bSectorCountReg = Low(sectorCount);
        prev.bSectorCountReg = High(sectorCount);
        cur.bSectorNumberReg = Low(lbaLow);
        cur.bCylLowReg = High(lbaLow);
        cur.bCylHighReg = Low(lbaMid);
        prev.bSectorNumberReg = High(lbaMid);
        prev.bCylLowReg = Low(lbaHigh);
        prev.bCylHighReg = High(lbaHigh);
    } else {
        cur.bFeaturesReg = Low(features);
        cur.bSectorCountReg = Low(sectorCount);
        cur.bSectorNumberReg = Low(lbaLow);
        cur.bCylLowReg = Low(lbaMid);
        cur.bCylHighReg = Low(lbaHigh);
    }
    cur.bDriveHeadReg = device;
    cur.bCommandReg = opcode;
    if (opcode == kVendorUniqueOpcode) cur.bDriveHeadReg |= 0x40;

    // 3. The 48-bit mark.
    int32_t is48Bit = op.is48Bit ? 1 : 0;
    if (force48Bit == 1) {
        is48Bit = 1;
    } else if (force28Bit == 1) {
        is48Bit = 0;
    }

    // 4-5. Direction, protocol and length, checked against the data arguments.
    const int64_t expected = AtaExpectedLength(opcode, features, sectorCount, lbaLow, lbaHigh);
    DataPlan plan;
    if (inLength >= 1) {
        plan = CheckData(op, opcode, expected, AtaDirection::In, inLength, skipChecks);
    } else if (outLength >= 1) {
        plan = CheckData(op, opcode, expected, AtaDirection::Out, outLength, skipChecks);
    } else if (op.direction == AtaDirection::Out) {
        plan.refusal = "Parameter Error : Add OUT()";
    } else if (op.direction == AtaDirection::In) {
        plan.refusal = "Parameter Error : Add IN()";
    }
    if (plan.refusal != nullptr) {
        AnsiString text(plan.refusal);
        if (plan.lengthRefusal) text += IntToStr(static_cast<long long>(plan.expected)) + ") ]";
        replies.push_back(_MESSAGE_REPLY{text, ReplyRed});
        return ResultRow::CommandSyntaxError;
    }
    const int32_t direction = static_cast<int32_t>(plan.direction);
    const uint8_t senseLength = op.senseLength;

    // 6. The timeout.
    if (timeoutSeconds < 1) timeoutSeconds = 60;

    // 7. The route, first match.
    if (isUsbOrSas == 1 || isRaid == 1) {
        if (isUsbOrSas == 1) {
            if (buffered == 1) {
                return ScsiPassThrough(handle, replies, previousTaskFileOut, currentTaskFileOut, PreviousTaskFile,
                                       CurrentTaskFile, direction, plan.length, fillRandomWords, is48Bit,
                                       timeoutSeconds, fillRandomSector, plan.protocol, senseLength);
            }
            return ScsiPassThroughDirect(handle, replies, previousTaskFileOut, currentTaskFileOut, PreviousTaskFile,
                                         CurrentTaskFile, direction, plan.length, fillRandomWords, is48Bit,
                                         timeoutSeconds, fillRandomSector, plan.protocol, senseLength);
        }
        return LsiMiniport(handle, replies, previousTaskFileOut, currentTaskFileOut, PreviousTaskFile,
                           CurrentTaskFile, direction, plan.length, fillRandomWords, is48Bit, timeoutSeconds,
                           fillRandomSector, plan.protocol, senseLength, scsiAddress);
    }
    if (osVersion < 6) {
        // The IDE request carries the current task file and a data-in length only. The route
        // judges a command by its opcode; a command that the data check made data-out or that
        // is sent as a 48-bit one is refused here with the route's own rows, so that its data or
        // its high-order registers are not dropped on the way.
        const uint32_t ideLength = plan.direction == AtaDirection::In ? plan.length : 0;
        if (uint8_t row = route::Refusal(route::Route::Ide, direction, is48Bit == 1, ideLength, replies)) {
            return row;
        }
        return IdePassThrough(handle, replies, previousTaskFileOut, currentTaskFileOut, CurrentTaskFile,
                              static_cast<uint32_t>(inLength >= 1 ? inLength : 0), 0);
    }
    if (usePortIo == 1) return PortIoPassThrough();
    if (buffered != 1) {
        if (isScsi == 1) {
            return ScsiMiniport(handle, replies, previousTaskFileOut, currentTaskFileOut, PreviousTaskFile,
                                CurrentTaskFile, direction, plan.length, fillRandomWords, is48Bit, timeoutSeconds,
                                scsiAddress, 0, 0, nullptr, fillRandomSector);
        }
        return AtaPassThroughDirect(handle, replies, previousTaskFileOut, currentTaskFileOut, PreviousTaskFile,
                                    CurrentTaskFile, direction, plan.length, fillRandomWords, is48Bit,
                                    timeoutSeconds, fillRandomSector);
    }
    if (isScsi != 1) {
        return AtaPassThrough(handle, replies, previousTaskFileOut, currentTaskFileOut, PreviousTaskFile,
                              CurrentTaskFile, direction, plan.length, fillRandomWords, is48Bit, timeoutSeconds,
                              fillRandomSector);
    }
    // Buffered requests through the CMD_IDE miniport: no route carries them.
    return ResultRow::ExecutionFail;
}

uint8_t DiskDevice::ATA(HANDLE handle, MessageList& replies, const RouteTail& route, int32_t command,
                        int32_t features, int32_t sectorCount, int32_t lbaLow, int32_t lbaMid, int32_t lbaHigh,
                        uint8_t device, int32_t inLength, int32_t outLength, int32_t fillRandomWords,
                        int32_t fillRandomSector) {
    return ATA(handle, replies, route.previousTaskFileOut, route.currentTaskFileOut, route.ideCommandBase,
               route.ideControlBase, route.isMaster, command, features, sectorCount, lbaLow, lbaMid, lbaHigh,
               device, inLength, outLength, fillRandomWords, 0, route.timeoutSeconds, route.buffered,
               route.isScsi, route.usePortIo, route.scsiAddress, 0, route.osVersion, fillRandomSector, 0,
               route.isUsbOrSas, 0, route.isRaid, 0, 2);
}
