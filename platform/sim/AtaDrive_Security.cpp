// The security feature set as a state machine: SET PASSWORD, UNLOCK, ERASE PREPARE, ERASE UNIT,
// FREEZE LOCK, DISABLE PASSWORD. States: disabled (no user password), enabled (password set,
// unlocked), locked (after a power cycle with a password set), frozen (until a power cycle),
// count expired (locked after five failed unlocks).
//
// The 512-byte data block of the commands with data: word 0 bit 0 password identifier (0 user,
// 1 master), bit 1 enhanced erase (ERASE UNIT), bit 8 security level maximum (SET PASSWORD);
// words 1-16 the password; word 17 the master password identifier (SET PASSWORD, master).
#include <algorithm>
#include <cstring>

#include "platform/sim/AtaDriveImpl.h"

namespace sim {

namespace {

constexpr uint32_t kBlockBytes = 512;

struct PasswordBlock {
    bool master = false;
    bool enhanced = false;
    bool maximum = false;
    AtaDrive::Impl::Password password{};
    uint16_t masterId = 0;
};

// Refuses the command (ABRT) when the drive lacks the feature set or the state forbids it;
// the caller then returns at once.
bool Refused(const AtaDrive::Impl& d, CommandContext& ctx, bool refusedWhenFrozen, bool refusedWhenLocked) {
    if (!d.config.securitySupported || (refusedWhenFrozen && d.frozen) || (refusedWhenLocked && d.locked)) {
        ctx.Abort();
        return true;
    }
    return false;
}

// Reads the data block; false (with ABRT) when the transport did not deliver it.
bool ReadBlock(CommandContext& ctx, PasswordBlock& block) {
    if (!ctx.HasDataOut(kBlockBytes)) {
        ctx.Abort();
        return false;
    }
    const uint8_t* b = ctx.out;
    const uint16_t control = static_cast<uint16_t>(b[0] | b[1] << 8);
    block.master = (control & 0x0001) != 0;
    block.enhanced = (control & 0x0002) != 0;
    block.maximum = (control & 0x0100) != 0;
    std::memcpy(block.password.data(), b + 2, block.password.size());
    block.masterId = static_cast<uint16_t>(b[34] | b[35] << 8);
    return true;
}

bool UserMatches(const AtaDrive::Impl& d, const PasswordBlock& block) {
    return !block.master && d.userPasswordSet && block.password == d.userPassword;
}

bool MasterMatches(const AtaDrive::Impl& d, const PasswordBlock& block) {
    return block.master && block.password == d.masterPassword;
}

void ClearUserPassword(AtaDrive::Impl& d) {
    d.userPasswordSet = false;
    d.userPassword.fill(0);
    d.maximumLevel = false;
    d.locked = false;
}

}  // namespace

void ExecuteSetPassword(AtaDrive::Impl& d, CommandContext& ctx) {
    PasswordBlock block;
    if (Refused(d, ctx, true, true) || !ReadBlock(ctx, block)) return;
    if (block.master) {
        d.masterPassword = block.password;
        if (block.masterId != 0 && block.masterId != 0xFFFF) d.masterPasswordId = block.masterId;
        return;
    }
    d.userPassword = block.password;
    d.userPasswordSet = true;
    d.maximumLevel = block.maximum;
}

void ExecuteUnlock(AtaDrive::Impl& d, CommandContext& ctx) {
    PasswordBlock block;
    if (Refused(d, ctx, true, false) || !ReadBlock(ctx, block)) return;
    if (d.CountExpired()) {
        ctx.Abort();
        return;
    }
    // At the maximum level the master password only erases; it does not unlock.
    if (UserMatches(d, block) || (MasterMatches(d, block) && !d.maximumLevel)) {
        d.locked = false;
        return;
    }
    if (d.locked) ++d.failedUnlocks;
    ctx.Abort();
}

void ExecuteErasePrepare(AtaDrive::Impl& d, CommandContext& ctx) {
    if (Refused(d, ctx, true, false)) return;
    d.erasePrepared = true;
}

void ExecuteEraseUnit(AtaDrive::Impl& d, CommandContext& ctx) {
    PasswordBlock block;
    if (Refused(d, ctx, true, false) || !ReadBlock(ctx, block)) return;
    if (!d.eraseArmed || d.CountExpired()) {
        ctx.Abort();
        return;
    }
    if (!UserMatches(d, block) && !MasterMatches(d, block)) {
        if (d.locked) ++d.failedUnlocks;
        ctx.Abort();
        return;
    }
    if (ctx.injected != nullptr) {
        // The erase stops midway: the sectors before the fault's first LBA (the lower half of
        // the medium when the fault names no range) are erased, the password stays set.
        const Fault& f = *ctx.injected;
        d.store.EraseFirst(f.AnyLba() ? d.config.sectors / 2 : f.lbaFirst);
        ctx.Fail(f.errorReg, f.status);
        return;
    }
    d.store.EraseAll();
    ClearUserPassword(d);
    d.failedUnlocks = 0;
    // The erase completes even when it outlasts the caller's timeout.
    TakeTime(ctx, uint64_t{d.config.eraseSeconds} * 1000);
}

void ExecuteFreezeLock(AtaDrive::Impl& d, CommandContext& ctx) {
    if (Refused(d, ctx, false, true)) return;
    d.frozen = true;
}

void ExecuteDisablePassword(AtaDrive::Impl& d, CommandContext& ctx) {
    PasswordBlock block;
    if (Refused(d, ctx, true, true) || !ReadBlock(ctx, block)) return;
    if (UserMatches(d, block) || (MasterMatches(d, block) && !d.maximumLevel)) {
        ClearUserPassword(d);
        return;
    }
    ctx.Abort();
}

}  // namespace sim
