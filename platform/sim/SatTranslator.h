// The SCSI-to-ATA translator of a bridge (a USB bridge, a SAS host adapter, a RAID controller's
// firmware): it takes a SCSI command block, carries ATA PASS-THROUGH(12) (A1h) and (16) (85h)
// to the drive as one ATA command, and answers in SCSI terms: a status byte, sense data and the
// number of bytes moved. Translation follows the SCSI/ATA Translation standard: the protocol
// field, T_DIR, BYT_BLOK, T_TYPE, T_LENGTH and CK_COND of byte 2, the transfer length from the
// field that T_LENGTH names (a zero count moves no data), CHECK CONDITION with descriptor-format
// sense carrying the ATA Status Return descriptor when the command ends with an error or
// CK_COND asks for the registers. Quirks of real bridges are options, all off by default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sim/AtaDrive.h"

namespace sim {

// Quirks of one disk's translator (the description's `bridge` object of a disk).
struct BridgeConfig {
    bool noDataOut = false;             // refuses every ATA PASS-THROUGH that moves data out
    bool ignoreTransferLength = false;  // moves what the host's buffer holds, whatever T_LENGTH says
    bool fixedSense = false;            // answers in fixed-format sense (70h) instead of descriptor (72h)
};

namespace scsi {
// Status bytes.
constexpr uint8_t kGood = 0x00, kCheckCondition = 0x02, kConditionMet = 0x04, kBusy = 0x08,
                  kIntermediate = 0x10, kReservationConflict = 0x18, kCommandTerminated = 0x22,
                  kTaskSetFull = 0x28, kAcaActive = 0x30, kTaskAborted = 0x40;
// Sense keys.
constexpr uint8_t kNoSense = 0x0, kRecoveredError = 0x1, kNotReady = 0x2, kMediumError = 0x3,
                  kHardwareError = 0x4, kIllegalRequest = 0x5, kUnitAttention = 0x6,
                  kAbortedCommand = 0xB;
// Operation codes of the ATA PASS-THROUGH commands.
constexpr uint8_t kAtaPassThrough12 = 0xA1, kAtaPassThrough16 = 0x85;
// Sense formats and the ATA Status Return descriptor.
constexpr uint8_t kFixedSense = 0x70, kDescriptorSense = 0x72;
constexpr uint8_t kSenseValid = 0x80;                     // fixed format: INFORMATION is valid
constexpr uint8_t kAtaReturnDescriptor = 0x09, kAtaReturnDescriptorLength = 0x0C;
// Additional sense codes (ASC, ASCQ) the translator reports.
constexpr uint8_t kAscInvalidOpcode = 0x20, kAscInvalidFieldInCdb = 0x24;
constexpr uint8_t kAscqAtaInformationAvailable = 0x1D;   // with ASC 00h
}  // namespace scsi

// Data direction of a SCSI request as the host's transport gives it.
enum class ScsiDir { Out, In, None };

// One SCSI command as the port driver hands it to the translator.
struct ScsiRequest {
    std::array<uint8_t, 16> cdb{};
    uint8_t cdbLength = 0;
    ScsiDir dir = ScsiDir::None;
    uint8_t* data = nullptr;            // the host's buffer (data-in target or data-out source)
    uint32_t dataBytes = 0;             // its length
    uint32_t timeoutSeconds = 60;
};

struct ScsiReply {
    uint8_t status = scsi::kGood;
    std::vector<uint8_t> sense;         // empty: no sense data
    uint32_t bytesTransferred = 0;
    bool timedOut = false;              // the ATA command did not complete within the timeout
};

// The fields of an ATA PASS-THROUGH command block.
struct SatCommand {
    bool sixteen = false;               // ATA PASS-THROUGH(16)
    uint8_t protocol = 0;               // 3 non-data, 4 PIO in, 5 PIO out, 6 DMA, 10/11 UDMA, 12 FPDMA
    bool extend = false;                // 48-bit registers (16-byte form only)
    uint8_t offLine = 0, multipleCount = 0;
    bool ckCond = false, tType = false, tDir = false, bytBlok = false;
    uint8_t tLength = 0;                // 0 none, 1 features field, 2 sector count field, 3 TPSIU
    TaskRegs current, previous;         // the registers, the high-order ones when `extend`

    // The ATA command the block carries, without its data.
    AtaCommand Command() const {
        AtaCommand command;
        command.current = current;
        command.previous = previous;
        command.is48 = extend;
        return command;
    }
};

// Reads an ATA PASS-THROUGH command block; false when the block is none (another operation code,
// or shorter than its form).
bool DecodeSatCommand(const uint8_t* cdb, std::size_t length, SatCommand& out);

// Sense data in the bridge's format: the key and additional sense code, and, when `registers`
// is given, the ATA registers after the command (the ATA Status Return descriptor in descriptor
// format, the INFORMATION and COMMAND-SPECIFIC INFORMATION fields in fixed format).
std::vector<uint8_t> BuildSense(const BridgeConfig& bridge, uint8_t key, uint8_t asc, uint8_t ascq,
                                const AtaReply* registers = nullptr, bool extend = false);

class SatTranslator {
public:
    SatTranslator(AtaDrive& drive, const BridgeConfig& bridge) : drive_(drive), bridge_(bridge) {}

    ScsiReply Execute(const ScsiRequest& request);
    // The same for a request whose command block was read already: `sat` is what it holds, null
    // when it is no ATA PASS-THROUGH block.
    ScsiReply Execute(const ScsiRequest& request, const SatCommand* sat);

private:
    ScsiReply Check(uint8_t key, uint8_t asc, uint8_t ascq) const;

    AtaDrive& drive_;
    BridgeConfig bridge_;
};

}  // namespace sim
