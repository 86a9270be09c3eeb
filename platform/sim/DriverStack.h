// The driver stack of one simulated disk: which pass-through routes its drivers carry, how the
// others fail, and the faults that live between the request and the drive (a failing route, a
// reply that arrives late, a wrong bytes-returned count, a SCSI status from the bridge). The
// stack follows from the disk's bus:
//
//   bus              driver                          carries
//   SATA, IDE        ATA port driver                 IDE pass-through; ATA pass-through,
//                                                    buffered and direct (from Windows XP SP2 and
//                                                    Server 2003 SP1 on)
//   USB              USB mass-storage driver, SAT    SCSI pass-through, buffered and direct
//                    bridge
//   SAS              SAS port with a SAT translator  SCSI pass-through, buffered and direct
//   SCSI             SCSI miniport of an ATA          the "CMD_IDE " miniport request
//                    controller
//   RAID             RAID miniport                   the "LSILOGIC" miniport request (SAT)
//   iSCSI, NVMe,     their port drivers              none of the pass-through routes
//   Other
//
// A route a stack does not carry fails as Windows fails it:
//   - ERROR_INVALID_FUNCTION (1) when no driver of the stack knows the request code (an ATA or
//     IDE pass-through below a SCSI, USB or RAID port; a miniport request below the USB
//     mass-storage driver, which is no SCSI port; the ATA requests on a Windows that predates them);
//   - ERROR_NOT_SUPPORTED (50) when the port driver takes the request but what it carries cannot
//     reach the device: a SCSI pass-through with an ATA PASS-THROUGH block on a stack without a
//     SAT translator, a miniport request whose signature the miniport does not know.
// A drive command that times out makes the request fail with ERROR_SEM_TIMEOUT (121), as the
// port driver reports an expired request.
//
// Raw transfers of a disk handle (ReadFile, WriteFile, FlushFileBuffers on "\\.\PhysicalDriveN")
// come down the same stack from the disk class driver as the route "raw": every bus carries them
// as DMA commands, and the stack's faults (a failing route, a late reply, a wrong count) meet them
// as they meet a pass-through request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sim/AtaDrive.h"
#include "platform/sim/Machine.h"
#include "platform/sim/SatTranslator.h"

namespace sim {

enum class Route { Ide, Ata, AtaDirect, Scsi, ScsiDirect, CmdIde, LsiLogic, Raw };

// The route's name in a description's "route" fields: "ide", "ata", "ata-direct", "scsi",
// "scsi-direct", "cmd-ide", "lsilogic", "raw".
const char* RouteName(Route route);
bool RouteFromName(const std::string& name, Route& route);

constexpr ErrorNumber kErrorInvalidFunction = 1, kErrorNotSupported = 50, kErrorSemTimeout = 121,
                      kErrorIoDevice = 1117;

// What the stack adds to a command's own reply.
struct StackOutcome {
    ErrorNumber error = 0;                  // the request fails with this Windows error number
    std::optional<uint32_t> bytesReturned;  // an injected bytes-returned count
};

class DriverStack {
public:
    // The stack of one disk: its bus, its drive, the disk's faults, its translator's quirks and
    // the Windows version (which decides whether the ATA pass-through requests exist).
    DriverStack(BusType bus, AtaDrive& drive, FaultSet& faults, const BridgeConfig& bridge,
                const VersionInfo& version);

    // 0 when the stack carries the route, else the error number the request fails with.
    ErrorNumber Refusal(Route route) const;
    // The error of IOCTL_SCSI_MINIPORT itself, before its signature is read: 0 on a SCSI port.
    ErrorNumber MiniportRefusal() const;
    // Whether a request of the route gets through: 0, or the error number it fails with (the
    // stack's refusal, else an injected "route" fault of the disk).
    ErrorNumber Admit(Route route);

    // Carries one ATA command over an admitted ATA route (IDE, ATA buffered or direct, CMD_IDE,
    // raw) to the drive.
    StackOutcome RunAta(Route route, const AtaCommand& command, AtaReply& reply);
    // Carries one SCSI command over an admitted SCSI route (SCSI buffered or direct, LSILOGIC)
    // through the disk's translator.
    StackOutcome RunScsi(Route route, const ScsiRequest& request, ScsiReply& reply);

private:
    // The "late" and "bytes-returned" faults of a completed command (null: not an ATA command).
    void AfterCompletion(Route route, const AtaCommand* command, StackOutcome& outcome);

    BusType bus_;
    AtaDrive& drive_;
    FaultSet& faults_;
    VersionInfo version_;
    BridgeConfig bridge_;
    SatTranslator translator_;
};

}  // namespace sim
