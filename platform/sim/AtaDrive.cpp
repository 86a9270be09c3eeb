/*
 * Runs the simulated drive's ATA commands. Execute takes the drive lock and calls Run, which looks
 * the opcode up in the command table, reads LBA and count for commands that address the medium,
 * and applies the injected faults (hold, timeout, delay, no-data, ata-error, corrupt, zero-data)
 * before and after the row's handler. Execute then notes the reply for sense and appends it to a
 * bounded command log. The constructor loads the security state from the description, and
 * PowerCycle resets it. Direct sector access and the IDENTIFY and S.M.A.R.T. page accessors take
 * the same mutex as Execute.
 */
#include "platform/sim/AtaDrive.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/sim/AtaDriveImpl.h"
#include "platform/sim/Clock.h"

namespace sim {

namespace {

using ata::kStatusBsy;
using ata::kStatusDrdy;
using ata::kStatusDsc;

// The commands the drive answers; the brand drives' vendor-unique channel and EEPROM read are
// the last rows.
const CommandEntry kCommands[] = {
    // opcode                         name                          addressing          dir            48     locked shapes handler
    {ata::kReadSectors,              "READ SECTOR(S)",              Addressing::Lba28, DataDir::In,   false, false, true,  ExecuteRead},
    {ata::kReadSectorsExt,           "READ SECTOR(S) EXT",          Addressing::Lba48, DataDir::In,   true,  false, true,  ExecuteRead},
    {ata::kReadDmaExt,               "READ DMA EXT",                Addressing::Lba48, DataDir::In,   true,  false, true,  ExecuteRead},
    {ata::kWriteSectors,             "WRITE SECTOR(S)",             Addressing::Lba28, DataDir::Out,  false, false, true,  ExecuteWrite},
    {ata::kWriteSectorsExt,          "WRITE SECTOR(S) EXT",         Addressing::Lba48, DataDir::Out,  true,  false, true,  ExecuteWrite},
    {ata::kWriteDmaExt,              "WRITE DMA EXT",               Addressing::Lba48, DataDir::Out,  true,  false, true,  ExecuteWrite},
    {ata::kWriteDmaFuaExt,           "WRITE DMA FUA EXT",           Addressing::Lba48, DataDir::Out,  true,  false, true,  ExecuteWrite},
    {ata::kReadVerify,               "READ VERIFY SECTOR(S)",       Addressing::Lba28, DataDir::None, false, false, true,  ExecuteVerify},
    {ata::kReadVerifyExt,            "READ VERIFY SECTOR(S) EXT",   Addressing::Lba48, DataDir::None, true,  false, true,  ExecuteVerify},
    {ata::kSmart,                    "SMART",                       Addressing::None,  DataDir::In,   false, true,  false, ExecuteSmart},
    {ata::kReadDma,                  "READ DMA",                    Addressing::Lba28, DataDir::In,   false, false, true,  ExecuteRead},
    {ata::kWriteDma,                 "WRITE DMA",                   Addressing::Lba28, DataDir::Out,  false, false, true,  ExecuteWrite},
    {ata::kFlushCache,               "FLUSH CACHE",                 Addressing::None,  DataDir::None, false, true,  false, ExecuteFlush},
    {ata::kFlushCacheExt,            "FLUSH CACHE EXT",             Addressing::None,  DataDir::None, true,  true,  false, ExecuteFlush},
    {ata::kIdentify,                 "IDENTIFY DEVICE",             Addressing::None,  DataDir::In,   false, true,  false, ExecuteIdentify},
    {ata::kSecuritySetPassword,      "SECURITY SET PASSWORD",       Addressing::None,  DataDir::Out,  false, true,  false, ExecuteSetPassword},
    {ata::kSecurityUnlock,           "SECURITY UNLOCK",             Addressing::None,  DataDir::Out,  false, true,  false, ExecuteUnlock},
    {ata::kSecurityErasePrepare,     "SECURITY ERASE PREPARE",      Addressing::None,  DataDir::None, false, true,  false, ExecuteErasePrepare},
    {ata::kSecurityEraseUnit,        "SECURITY ERASE UNIT",         Addressing::None,  DataDir::Out,  false, true,  true,  ExecuteEraseUnit},
    {ata::kSecurityFreezeLock,       "SECURITY FREEZE LOCK",        Addressing::None,  DataDir::None, false, true,  false, ExecuteFreezeLock},
    {ata::kSecurityDisablePassword,  "SECURITY DISABLE PASSWORD",   Addressing::None,  DataDir::Out,  false, true,  false, ExecuteDisablePassword},
    // Brand drives only (VendorChannel.cpp, Eeprom.cpp); FFh's command phase sends its sector out.
    {brand::kEepromOpcode,           "EEPROM READ",                 Addressing::None,  DataDir::In,   false, true,  false, ExecuteEepromRead},
    {brand::kVuOpcode,               "VENDOR UNIQUE",               Addressing::None,  DataDir::In,   false, true,  false, ExecuteVendorUnique},
};

// Copies at most 32 bytes of the text and leaves the rest zero, so a longer text is cut off and an
// empty one gives 32 zero bytes.
AtaDrive::Impl::Password PasswordOf(const std::string& text) {
    AtaDrive::Impl::Password p{};
    std::memcpy(p.data(), text.data(), std::min(text.size(), p.size()));
    return p;
}

// Nothing counts as transferred, and the status reads BSY|DRDY|DSC with the error register
// cleared, as if the drive were still busy.
void TimeOut(CommandContext& ctx) {
    ctx.reply.timedOut = true;
    ctx.reply.bytesTransferred = 0;
    ctx.reply.current.command = kStatusBsy | kStatusDrdy | kStatusDsc;
    ctx.reply.current.features = 0;
}

// Inverts one byte of every unit of data-in that lies in the fault's range.
void Corrupt(const Fault& fault, CommandContext& ctx, uint32_t unit, bool media) {
    // A non-negative byteOffset wraps within the unit: with unit 512, an offset of 600 flips byte
    // 88. A negative offset picks the middle byte, 256.
    const uint32_t offset = fault.byteOffset >= 0 ? static_cast<uint32_t>(fault.byteOffset) % unit : unit / 2;
    // Only whole units are corrupted, so a partial trailing unit stays intact. For a medium
    // command, unit i is sector lba+i, and a sector outside the fault's range is skipped.
    const uint32_t units = ctx.reply.bytesTransferred / unit;
    for (uint32_t i = 0; i < units; ++i) {
        if (media && !fault.MeetsLbas(ctx.lba + i, ctx.lba + i)) continue;
        ctx.in[static_cast<std::size_t>(i) * unit + offset] ^= 0xFF;
    }
}

}  // namespace

// A linear scan where the first row with the opcode wins. A null result makes Run abort the
// command.
const CommandEntry* FindCommand(uint8_t opcode) {
    for (const CommandEntry& e : kCommands)
        if (e.opcode == opcode) return &e;
    return nullptr;
}

// The text is zero-padded or cut to 8 bytes. Each word takes character 2i as its low byte and 2i+1
// as its high byte, so "AB" gives word 0 = 0x4241. The uint8_t casts stop bytes above 0x7F from
// sign-extending.
void SetProductIdentifier(DriveConfig& config, const std::string& text) {
    char bytes[8] = {};
    std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 8));
    for (int i = 0; i < 4; ++i)
        config.productId[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
}

// ---- command context ----

void CommandContext::FailAt(uint64_t failedLba, uint8_t error, uint8_t status) {
    // Sets status and error first, then writes the failed LBA into the registers, in the 48-bit
    // layout when ext is set.
    Fail(error, status);
    ata::PutLba(reply.current, reply.previous, ext, failedLba);
}

void CommandContext::DataIn(const uint8_t* source, uint32_t n) {
    // Without a target (no buffer, or a no-data fault), bytesTransferred stays as it was.
    // Otherwise the copy is capped by the transport, so a 512-byte page into a 256-byte buffer
    // moves 256 bytes.
    if (in == nullptr) return;
    const uint32_t moved = std::min(n, inCapacity);
    std::memcpy(in, source, moved);
    reply.bytesTransferred = moved;
}

// A duration equal to the limit still completes. Beyond it, the clock moves one second past the
// timeout: with a 60 s timeout, by 61000 ms, converted to counter ticks at kCounterFrequency /
// 1000 per ms.
bool TakeTime(CommandContext& ctx, uint64_t ms) {
    const uint64_t limitMs = static_cast<uint64_t>(ctx.command.timeoutSeconds) * 1000;
    if (ms > limitMs) {
        TheClock().Advance(static_cast<int64_t>(limitMs + 1000) * (kCounterFrequency / 1000));
        TimeOut(ctx);
        return false;
    }
    TheClock().Advance(static_cast<int64_t>(ms) * (kCounterFrequency / 1000));
    return true;
}

// ---- the drive ----

AtaDrive::Impl::Impl(DriveConfig cfg)
    : config(std::move(cfg)), store(config.logicalSectorSize, config.sectors, config.storeFile) {
    // Security fields load only when security is supported; otherwise the member defaults leave
    // the drive unlocked with no user password. Locking needs a user password, and a locked drive
    // never starts frozen.
    smartEnabled = config.smartEnabled;
    masterPassword = PasswordOf(config.masterPassword);
    masterPasswordId = config.masterPasswordId;
    if (config.securitySupported) {
        userPasswordSet = !config.userPassword.empty();
        userPassword = PasswordOf(config.userPassword);
        maximumLevel = config.securityMaximum;
        locked = userPasswordSet && config.securityLocked;
        frozen = config.securityFrozen && !locked;
    }
}

SecurityState AtaDrive::Impl::State() const {
    // Locked outranks frozen, and a locked drive reports CountExpired once failedUnlocks reaches
    // kUnlockAttempts.
    if (locked) return CountExpired() ? SecurityState::CountExpired : SecurityState::Locked;
    if (frozen) return SecurityState::Frozen;
    return userPasswordSet ? SecurityState::Enabled : SecurityState::Disabled;
}

void AtaDrive::Impl::Run(const AtaCommand& command, AtaReply& reply) {
    CommandContext ctx{command, reply};
    // The reply starts as success, and handlers or faults overwrite it.
    reply.current.command = ata::kStatusGood;
    reply.current.features = 0;

    const uint8_t opcode = command.current.command;
    const CommandEntry* entry = FindCommand(opcode);

    // ERASE UNIT is accepted only directly after ERASE PREPARE: any command ends the preparation.
    eraseArmed = erasePrepared;
    erasePrepared = false;

    // Commands that do not address the medium keep lba 0 and count 0.
    const bool media = entry != nullptr && entry->addressing != Addressing::None;
    if (media) {
        ctx.ext = entry->addressing == Addressing::Lba48;
        ctx.lba = ata::LbaOf(command.current, command.previous, ctx.ext);
        ctx.count = ata::CountOf(command.current, command.previous, ctx.ext);
    }
    // `last` is consulted only for medium commands, so its value for other commands does not
    // matter.
    const uint64_t first = ctx.lba, last = ctx.lba + ctx.count - 1;
    const int vuRequest = VendorRequestOf(*this, command);  // taken before the handler forgets it
    // A negative field in a fault matches any value. A command that does not address the medium
    // meets a fault only if the fault names no LBA range, or if the handler shapes injected errors
    // itself.
    auto meets = [&](const Fault& f) {
        if (f.opcode >= 0 && f.opcode != opcode) return false;
        if (f.features >= 0 && f.features != command.current.features) return false;
        if (f.vuRequest >= 0 && f.vuRequest != vuRequest) return false;
        // A handler that shapes its own failure reads a range itself (ERASE UNIT: where it stops).
        return media ? f.MeetsLbas(first, last) : (f.AnyLba() || (entry != nullptr && entry->shapesInjectedError));
    };

    Fault fault;
    // Hold, timeout and delay are taken before the opcode is checked, so even an unsupported
    // command can be held or timed out. UINT64_MAX / 2 ms always exceeds the limit, so the timeout
    // fault always ends as timed out.
    if (faults.Take("hold", meets, fault)) HoldUntilReleased(fault);
    if (faults.Take("timeout", meets, fault)) {
        TakeTime(ctx, UINT64_MAX / 2);
        return;
    }
    if (faults.Take("delay", meets, fault) && !TakeTime(ctx, fault.delayMs)) return;

    // Faults taken above are consumed even when the command aborts here.
    if (entry == nullptr || (entry->needs48 && !config.supports48) ||
        (locked && !entry->allowedWhenLocked)) {
        ctx.Abort();
        return;
    }

    // The handler gets a target only when both the table row and the transport say data-in and a
    // buffer exists. Otherwise its data goes nowhere.
    if (entry->dir == DataDir::In && command.dir == DataDir::In && command.data != nullptr) {
        ctx.in = command.data;
        ctx.inCapacity = command.dataBytes;
        // The drive answers, but the data never reaches the transport.
        if (faults.Take("no-data", meets, fault)) {
            ctx.in = nullptr;
            ctx.inCapacity = 0;
        }
    }
    if (entry->dir == DataDir::Out && command.dir == DataDir::Out && command.data != nullptr) {
        ctx.out = command.data;
        ctx.outBytes = command.dataBytes;
    }

    Fault injected;
    // For an ordinary handler, an injected error replaces the command and the handler never runs.
    // A handler that shapes its own failure gets the fault through ctx.injected, which points at
    // this local and is valid only during the call.
    if (faults.Take("ata-error", meets, injected)) {
        if (!entry->shapesInjectedError) {
            ctx.Fail(injected.errorReg, injected.status);
            return;
        }
        ctx.injected = &injected;
    }
    entry->handler(*this, ctx);

    // Both faults act only when data reached the transport. The unit is the logical sector for
    // medium commands and 512 otherwise, and zero-data applied after corrupt wipes its effect.
    if (ctx.in != nullptr && reply.bytesTransferred > 0 && faults.Take("corrupt", meets, fault))
        Corrupt(fault, ctx, media ? config.logicalSectorSize : 512, media);
    if (ctx.in != nullptr && reply.bytesTransferred > 0 && faults.Take("zero-data", meets, fault))
        std::memset(ctx.in, 0, reply.bytesTransferred);
}

AtaDrive::AtaDrive(DriveConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

AtaDrive::~AtaDrive() = default;

AtaReply AtaDrive::Execute(const AtaCommand& command) {
    // The reply starts as a copy of the command's registers, so registers the handler leaves
    // untouched echo the input.
    AtaReply reply;
    reply.current = command.current;
    reply.previous = command.previous;
    // The lock covers Run, NoteForSense and the log append, so log order matches execution order.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->Run(command, reply);
    NoteForSense(*impl_, command, reply);

    CommandLogEntry entry;
    entry.current = command.current;
    entry.previous = command.previous;
    entry.is48 = command.is48;
    entry.dir = command.dir;
    entry.dataBytes = command.dataBytes;
    entry.status = reply.current.command;
    entry.error = reply.current.features;
    // The log is bounded: once it holds kCommandLogLimit entries, each new entry drops the oldest.
    if (impl_->log.size() >= kCommandLogLimit) impl_->log.pop_front();
    impl_->log.push_back(entry);
    return reply;
}

// Config and Faults return references without taking the lock.
const DriveConfig& AtaDrive::Config() const { return impl_->config; }

FaultSet& AtaDrive::Faults() { return impl_->faults; }

std::vector<CommandLogEntry> AtaDrive::CommandLog() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return {impl_->log.begin(), impl_->log.end()};
}

void AtaDrive::ClearCommandLog() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log.clear();
}

SecurityState AtaDrive::Security() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->State();
}

// The drive comes back locked exactly when a user password is set. Resetting failedUnlocks ends
// CountExpired, and any ERASE PREPARE and vendor-channel state is forgotten.
void AtaDrive::PowerCycle() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Impl& d = *impl_;
    d.frozen = false;
    d.locked = d.userPasswordSet;
    d.failedUnlocks = 0;
    d.erasePrepared = false;
    d.vendorState = VendorState{};
}

namespace {

void CheckRange(const AtaDrive::Impl& d, uint64_t lba, uint32_t count) {
    // Written as a subtraction so that lba + count cannot overflow. With 1000 sectors, lba 990 and
    // count 10 pass, count 11 throws, and lba 1000 with count 0 passes.
    if (lba > d.config.sectors || count > d.config.sectors - lba)
        throw std::out_of_range("sectors beyond the end of the simulated drive");
}

}  // namespace

// Bypasses faults, the command log and the security lock, and reads the store as it stands.
void AtaDrive::ReadSectors(uint64_t lba, uint32_t count, uint8_t* out) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    CheckRange(*impl_, lba, count);
    impl_->store.Read(lba, count, out);
}

void AtaDrive::WriteSectors(uint64_t lba, uint32_t count, const uint8_t* in) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    CheckRange(*impl_, lba, count);
    impl_->store.Write(lba, count, in);
}

// Built on each call from the current state, so the security word reflects locks and freezes at
// the moment of the call.
std::vector<uint8_t> AtaDrive::IdentifyData() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->BuildIdentify();
}

std::vector<uint8_t> AtaDrive::SmartDataPage() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->BuildSmartData();
}

std::vector<uint8_t> AtaDrive::SmartThresholdPage() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->BuildSmartThresholds();
}

uint32_t AtaDrive::SectorSize() const { return impl_->config.logicalSectorSize; }

uint64_t AtaDrive::SectorCount() const { return impl_->config.sectors; }

}  // namespace sim
