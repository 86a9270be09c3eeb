#include "platform/sim/SatTranslator.h"

#include <algorithm>

namespace sim {

namespace {

using namespace scsi;

// ATA protocols of the PROTOCOL field.
constexpr uint8_t kProtocolNonData = 3, kProtocolPioIn = 4, kProtocolPioOut = 5, kProtocolDma = 6,
                  kProtocolUdmaIn = 10, kProtocolUdmaOut = 11, kProtocolFpdma = 12;

// How an ATA error register becomes a sense key and additional sense code: the first row whose
// bit is set in the error register decides; an error without any of them is an aborted command.
struct ErrorSense {
    uint8_t errorBit;
    uint8_t key, asc, ascq;
};

const ErrorSense kErrorSense[] = {
    {ata::kErrorIcrc, kAbortedCommand, 0x47, 0x00},  // interface CRC error: SCSI parity error
    {ata::kErrorUnc, kMediumError, 0x11, 0x00},      // uncorrectable data: unrecovered read error
    {ata::kErrorIdnf, kIllegalRequest, 0x21, 0x00},  // address not found: LBA out of range
    {ata::kErrorAbrt, kAbortedCommand, 0x00, 0x00},  // command aborted
};

const ErrorSense& SenseOfError(uint8_t error) {
    static const ErrorSense kAborted{0, kAbortedCommand, 0x00, 0x00};
    for (const ErrorSense& row : kErrorSense)
        if ((error & row.errorBit) != 0) return row;
    return kAborted;
}

}  // namespace

bool DecodeSatCommand(const uint8_t* cdb, std::size_t length, SatCommand& out) {
    if (cdb == nullptr || length == 0) return false;
    SatCommand s;
    if (cdb[0] == kAtaPassThrough16) {
        if (length < 16) return false;
        s.sixteen = true;
        s.extend = (cdb[1] & 0x01) != 0;
    } else if (cdb[0] == kAtaPassThrough12) {
        if (length < 12) return false;
    } else {
        return false;
    }
    s.multipleCount = static_cast<uint8_t>(cdb[1] >> 5);
    s.protocol = static_cast<uint8_t>((cdb[1] >> 1) & 0x0F);
    s.offLine = static_cast<uint8_t>(cdb[2] >> 6);
    s.ckCond = (cdb[2] & 0x20) != 0;
    s.tType = (cdb[2] & 0x10) != 0;
    s.tDir = (cdb[2] & 0x08) != 0;
    s.bytBlok = (cdb[2] & 0x04) != 0;
    s.tLength = static_cast<uint8_t>(cdb[2] & 0x03);
    if (s.sixteen) {
        s.current.features = cdb[4];
        s.current.count = cdb[6];
        s.current.lbaLow = cdb[8];
        s.current.lbaMid = cdb[10];
        s.current.lbaHigh = cdb[12];
        s.current.device = cdb[13];
        s.current.command = cdb[14];
        // The high-order bytes count only in a 48-bit command.
        if (s.extend) {
            s.previous.features = cdb[3];
            s.previous.count = cdb[5];
            s.previous.lbaLow = cdb[7];
            s.previous.lbaMid = cdb[9];
            s.previous.lbaHigh = cdb[11];
        }
    } else {
        s.current.features = cdb[3];
        s.current.count = cdb[4];
        s.current.lbaLow = cdb[5];
        s.current.lbaMid = cdb[6];
        s.current.lbaHigh = cdb[7];
        s.current.device = cdb[8];
        s.current.command = cdb[9];
    }
    out = s;
    return true;
}

std::vector<uint8_t> BuildSense(const BridgeConfig& bridge, uint8_t key, uint8_t asc, uint8_t ascq,
                                const AtaReply* registers, bool extend) {
    std::vector<uint8_t> s;
    if (bridge.fixedSense) {
        s.assign(18, 0);
        s[0] = kFixedSense;
        s[2] = static_cast<uint8_t>(key & 0x0F);
        s[7] = 10;
        s[12] = asc;
        s[13] = ascq;
        if (registers != nullptr) {
            // The INFORMATION field is valid: it carries the registers.
            s[0] |= kSenseValid;
            // INFORMATION: error, status, device, count (7:0); COMMAND-SPECIFIC INFORMATION: the
            // EXTEND bit, whether the upper count and LBA bytes are non-zero, then LBA (23:0).
            const TaskRegs& cur = registers->current;
            const TaskRegs& prev = registers->previous;
            s[3] = cur.features;
            s[4] = cur.command;
            s[5] = cur.device;
            s[6] = cur.count;
            const bool countUpper = extend && prev.count != 0;
            const bool lbaUpper = extend && (prev.lbaLow | prev.lbaMid | prev.lbaHigh) != 0;
            s[8] = static_cast<uint8_t>((extend ? 0x80 : 0) | (countUpper ? 0x40 : 0) | (lbaUpper ? 0x20 : 0));
            s[9] = cur.lbaLow;
            s[10] = cur.lbaMid;
            s[11] = cur.lbaHigh;
        }
        return s;
    }
    s.assign(8, 0);
    s[0] = kDescriptorSense;
    s[1] = static_cast<uint8_t>(key & 0x0F);
    s[2] = asc;
    s[3] = ascq;
    if (registers != nullptr) {
        const TaskRegs& cur = registers->current;
        const TaskRegs prev = extend ? registers->previous : TaskRegs{};
        const uint8_t descriptor[14] = {kAtaReturnDescriptor, kAtaReturnDescriptorLength,
                                        static_cast<uint8_t>(extend ? 0x01 : 0x00), cur.features,
                                        prev.count, cur.count, prev.lbaLow, cur.lbaLow, prev.lbaMid, cur.lbaMid,
                                        prev.lbaHigh, cur.lbaHigh, cur.device, cur.command};
        s.insert(s.end(), descriptor, descriptor + sizeof descriptor);
    }
    s[7] = static_cast<uint8_t>(s.size() - 8);
    return s;
}

ScsiReply SatTranslator::Check(uint8_t key, uint8_t asc, uint8_t ascq) const {
    ScsiReply reply;
    reply.status = kCheckCondition;
    reply.sense = BuildSense(bridge_, key, asc, ascq);
    return reply;
}

ScsiReply SatTranslator::Execute(const ScsiRequest& request) {
    SatCommand sat;
    const std::size_t cdbLength = std::min<std::size_t>(request.cdbLength, request.cdb.size());
    return Execute(request, DecodeSatCommand(request.cdb.data(), cdbLength, sat) ? &sat : nullptr);
}

ScsiReply SatTranslator::Execute(const ScsiRequest& request, const SatCommand* decoded) {
    if (decoded == nullptr) {
        const bool ataPassThrough = request.cdbLength > 0 && (request.cdb[0] == kAtaPassThrough12 ||
                                                              request.cdb[0] == kAtaPassThrough16);
        return ataPassThrough ? Check(kIllegalRequest, kAscInvalidFieldInCdb, 0)
                              : Check(kIllegalRequest, kAscInvalidOpcode, 0);
    }
    const SatCommand& sat = *decoded;
    // Built only when the block is refused: its sense data is a fresh allocation.
    auto invalidField = [this] { return Check(kIllegalRequest, kAscInvalidFieldInCdb, 0); };

    // The direction the protocol implies; DMA and FPDMA take it from T_DIR.
    DataDir dir = DataDir::None;
    switch (sat.protocol) {
    case kProtocolNonData: dir = DataDir::None; break;
    case kProtocolPioIn:
    case kProtocolUdmaIn: dir = DataDir::In; break;
    case kProtocolPioOut:
    case kProtocolUdmaOut: dir = DataDir::Out; break;
    case kProtocolDma:
    case kProtocolFpdma: dir = sat.tDir ? DataDir::In : DataDir::Out; break;
    default: return invalidField();  // resets, diagnostics, queued DMA, response information
    }
    if (sat.tLength == 3) return invalidField();  // length in the transport's information units
    if (dir == DataDir::None && sat.tLength != 0) return invalidField();
    if (dir != DataDir::None && sat.tLength != 0 && sat.tDir != (dir == DataDir::In)) return invalidField();

    // Transfer length from the field T_LENGTH names, in bytes or in blocks of 512 bytes (T_TYPE
    // 0) or of the drive's logical sector (T_TYPE 1). A zero count moves no data.
    uint64_t length = 0;
    if (sat.tLength != 0) {
        const TaskRegs& cur = sat.current;
        const TaskRegs& prev = sat.previous;
        const uint32_t field = sat.tLength == 1 ? (uint32_t{prev.features} << 8 | cur.features)
                                                : (uint32_t{prev.count} << 8 | cur.count);
        const uint32_t unit = !sat.bytBlok ? 1 : (sat.tType ? drive_.SectorSize() : 512);
        length = uint64_t{field} * unit;
    }
    if (bridge_.ignoreTransferLength && dir != DataDir::None) length = request.dataBytes;
    if (length > 0) {
        if (dir == DataDir::Out && bridge_.noDataOut) return invalidField();
        const ScsiDir wanted = dir == DataDir::In ? ScsiDir::In : ScsiDir::Out;
        if (request.dir != wanted) return invalidField();
    }

    // The host's buffer bounds what moves: less than the command asks ends a data-in short and
    // leaves a data-out command short of data (the drive then refuses it).
    const uint32_t offered =
        request.data == nullptr ? 0 : static_cast<uint32_t>(std::min<uint64_t>(length, request.dataBytes));
    AtaCommand command = sat.Command();
    command.dir = dir;
    command.data = offered > 0 ? request.data : nullptr;
    command.dataBytes = offered;
    command.timeoutSeconds = request.timeoutSeconds;
    const AtaReply ata = drive_.Execute(command);

    ScsiReply reply;
    if (ata.timedOut) {
        reply.timedOut = true;
        return reply;
    }
    reply.bytesTransferred = dir == DataDir::In ? ata.bytesTransferred : (dir == DataDir::Out ? offered : 0);
    const uint8_t status = ata.current.command;
    if ((status & ata::kStatusErr) != 0) {
        const ErrorSense& e = SenseOfError(ata.current.features);
        reply.status = kCheckCondition;
        reply.sense = BuildSense(bridge_, e.key, e.asc, e.ascq, &ata, sat.extend);
    } else if ((status & ata::kStatusDf) != 0) {
        reply.status = kCheckCondition;
        reply.sense = BuildSense(bridge_, kHardwareError, 0x44, 0x00, &ata, sat.extend);  // internal target failure
    } else if (sat.ckCond) {
        reply.status = kCheckCondition;
        reply.sense = BuildSense(bridge_, kRecoveredError, 0x00, kAscqAtaInformationAvailable, &ata, sat.extend);
    }
    return reply;
}

}  // namespace sim
