#include "platform/sim/DriverStack.h"

#include <algorithm>

#include "platform/sim/AtaDriveImpl.h"
#include "platform/sim/Clock.h"

namespace sim {

namespace {

constexpr ErrorNumber kCarried = 0;

// One row per kind of stack: the error each route meets (0: carried).
struct StackRow {
    const char* driver;
    ErrorNumber ide, ata, ataDirect, scsi, scsiDirect, cmdIde, lsiLogic;
    ErrorNumber miniport;  // IOCTL_SCSI_MINIPORT before its signature is read
};

constexpr ErrorNumber kUnknown = kErrorInvalidFunction, kNotCarried = kErrorNotSupported;

const StackRow kAtaPort{"ATA port", kCarried, kCarried, kCarried, kNotCarried, kNotCarried, kNotCarried,
                        kNotCarried, kCarried};
const StackRow kUsbBridge{"USB mass storage with a SAT bridge", kUnknown, kUnknown, kUnknown, kCarried, kCarried,
                          kUnknown, kUnknown, kUnknown};
const StackRow kSasPort{"SAS port with a SAT translator", kUnknown, kUnknown, kUnknown, kCarried, kCarried,
                        kNotCarried, kNotCarried, kCarried};
const StackRow kCmdIdeMiniport{"SCSI miniport of an ATA controller", kUnknown, kUnknown, kUnknown, kNotCarried,
                               kNotCarried, kCarried, kNotCarried, kCarried};
const StackRow kLsiMiniport{"RAID miniport", kUnknown, kUnknown, kUnknown, kNotCarried, kNotCarried, kNotCarried,
                            kCarried, kCarried};
const StackRow kOtherPort{"port without pass-through", kUnknown, kUnknown, kUnknown, kNotCarried, kNotCarried,
                          kNotCarried, kNotCarried, kCarried};

const StackRow& RowOf(BusType bus) {
    switch (bus) {
    case BusType::Sata:
    case BusType::Ide: return kAtaPort;
    case BusType::Usb: return kUsbBridge;
    case BusType::Sas: return kSasPort;
    case BusType::Scsi: return kCmdIdeMiniport;
    case BusType::Raid: return kLsiMiniport;
    case BusType::Iscsi:
    case BusType::Nvme:
    case BusType::Other: return kOtherPort;
    }
    return kOtherPort;
}

// IOCTL_ATA_PASS_THROUGH(_DIRECT) came with Windows XP SP2 and Server 2003 SP1 (and the x64
// edition of XP, built on the latter).
bool HasAtaPassThrough(const VersionInfo& v) {
    if (v.platformId != 2) return false;
    if (v.major != 5) return v.major > 5;
    if (v.minor == 1) return v.servicePackMajor >= 2;
    if (v.minor == 2) return v.servicePackMajor >= 1 || v.productType == 1;
    return v.minor > 2;
}

const struct {
    Route route;
    const char* name;
} kRouteNames[] = {
    {Route::Ide, "ide"},           {Route::Ata, "ata"},           {Route::AtaDirect, "ata-direct"},
    {Route::Scsi, "scsi"},         {Route::ScsiDirect, "scsi-direct"}, {Route::CmdIde, "cmd-ide"},
    {Route::LsiLogic, "lsilogic"}, {Route::Raw, "raw"},
};

bool IsScsiRoute(Route route) {
    return route == Route::Scsi || route == Route::ScsiDirect || route == Route::LsiLogic;
}

// Whether a fault of the stack meets this command on this route: by route, opcode, features and,
// for a fault with an LBA range, the sectors a medium command addresses (read from its registers
// as the drive reads them). A request that carries no ATA command meets only faults that name
// neither opcode, features nor range.
bool Meets(const Fault& f, Route route, const AtaCommand* command) {
    if (!f.route.empty() && f.route != RouteName(route)) return false;
    if (command == nullptr) return f.opcode < 0 && f.features < 0 && f.AnyLba();
    const TaskRegs& cur = command->current;
    if (f.opcode >= 0 && f.opcode != cur.command) return false;
    if (f.features >= 0 && f.features != cur.features) return false;
    if (f.AnyLba()) return true;
    const CommandEntry* entry = FindCommand(cur.command);
    if (entry == nullptr || entry->addressing == Addressing::None) return false;
    const bool ext = entry->addressing == Addressing::Lba48;
    const uint64_t lba = ata::LbaOf(cur, command->previous, ext);
    return f.MeetsLbas(lba, lba + ata::CountOf(cur, command->previous, ext) - 1);
}

}  // namespace

const char* RouteName(Route route) {
    for (const auto& r : kRouteNames)
        if (r.route == route) return r.name;
    return "";
}

bool RouteFromName(const std::string& name, Route& route) {
    for (const auto& r : kRouteNames) {
        if (name == r.name) {
            route = r.route;
            return true;
        }
    }
    return false;
}

DriverStack::DriverStack(BusType bus, AtaDrive& drive, FaultSet& faults, const BridgeConfig& bridge,
                         const VersionInfo& version)
    : bus_(bus), drive_(drive), faults_(faults), version_(version), bridge_(bridge), translator_(drive, bridge) {}

ErrorNumber DriverStack::Refusal(Route route) const {
    const StackRow& row = RowOf(bus_);
    switch (route) {
    case Route::Ide: return row.ide;
    case Route::Ata: return row.ata == kCarried && !HasAtaPassThrough(version_) ? kUnknown : row.ata;
    case Route::AtaDirect:
        return row.ataDirect == kCarried && !HasAtaPassThrough(version_) ? kUnknown : row.ataDirect;
    case Route::Scsi: return row.scsi;
    case Route::ScsiDirect: return row.scsiDirect;
    case Route::CmdIde: return row.cmdIde;
    case Route::LsiLogic: return row.lsiLogic;
    case Route::Raw: return kCarried;  // the disk class driver's own reads and writes
    }
    return kUnknown;
}

ErrorNumber DriverStack::MiniportRefusal() const { return RowOf(bus_).miniport; }

ErrorNumber DriverStack::Admit(Route route) {
    if (ErrorNumber e = Refusal(route)) return e;
    Fault f;
    const bool failed = faults_.Take(
        "route", [&](const Fault& x) { return x.route.empty() || x.route == RouteName(route); }, f);
    if (!failed) return 0;
    return f.error != 0 ? f.error : kErrorIoDevice;
}

void DriverStack::AfterCompletion(Route route, const AtaCommand* command, StackOutcome& outcome) {
    auto meets = [&](const Fault& x) { return Meets(x, route, command); };
    Fault f;
    // The reply arrives late: the clock moves on whatever the request's timeout.
    if (faults_.Take("late", meets, f))
        TheClock().Advance(static_cast<int64_t>(f.delayMs) * (kCounterFrequency / 1000));
    if (faults_.Take("bytes-returned", meets, f)) outcome.bytesReturned = f.bytesReturned;
}

StackOutcome DriverStack::RunAta(Route route, const AtaCommand& command, AtaReply& reply) {
    StackOutcome outcome;
    reply = drive_.Execute(command);
    if (reply.timedOut) {
        outcome.error = kErrorSemTimeout;
        return outcome;
    }
    AfterCompletion(route, &command, outcome);
    return outcome;
}

StackOutcome DriverStack::RunScsi(Route route, const ScsiRequest& request, ScsiReply& reply) {
    StackOutcome outcome;
    // The command block is read once: the stack's faults match the ATA command inside it, and
    // the translator carries it.
    SatCommand sat;
    const bool decoded =
        DecodeSatCommand(request.cdb.data(), std::min<std::size_t>(request.cdbLength, request.cdb.size()), sat);
    AtaCommand ata;
    if (decoded) ata = sat.Command();
    const AtaCommand* command = decoded ? &ata : nullptr;

    // A status the bridge answers in place of the drive: the command never reaches it.
    Fault f;
    if (IsScsiRoute(route) && faults_.Take("scsi-status", [&](const Fault& x) { return Meets(x, route, command); }, f)) {
        reply = ScsiReply{};
        reply.status = f.scsiStatus;
        if (f.scsiStatus == scsi::kCheckCondition || f.scsiStatus == scsi::kCommandTerminated)
            reply.sense = BuildSense(bridge_, f.senseKey, f.asc, f.ascq);
        AfterCompletion(route, command, outcome);
        return outcome;
    }

    reply = translator_.Execute(request, decoded ? &sat : nullptr);
    if (reply.timedOut) {
        outcome.error = kErrorSemTimeout;
        return outcome;
    }
    AfterCompletion(route, command, outcome);
    return outcome;
}

}  // namespace sim
