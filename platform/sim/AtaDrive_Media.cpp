// The medium commands: READ/WRITE SECTOR(S) and DMA (28- and 48-bit), READ VERIFY, FLUSH CACHE.
#include <algorithm>
#include <vector>

#include "platform/sim/AtaDriveImpl.h"

namespace sim {

namespace {

// Sectors of the command that succeed before an injected error stops it.
uint64_t GoodSectors(const CommandContext& ctx) {
    if (ctx.injected == nullptr) return ctx.count;
    return std::min(ctx.count, std::max(ctx.injected->lbaFirst, ctx.lba) - ctx.lba);
}

bool InRange(const AtaDrive::Impl& d, CommandContext& ctx) {
    if (ctx.lba < d.config.sectors && ctx.count <= d.config.sectors - ctx.lba) return true;
    ctx.FailAt(ctx.lba, ata::kErrorIdnf);
    return false;
}

void EndWithInjected(CommandContext& ctx, uint64_t good) {
    if (ctx.injected != nullptr) ctx.FailAt(ctx.lba + good, ctx.injected->errorReg, ctx.injected->status);
}

}  // namespace

void ExecuteRead(AtaDrive::Impl& d, CommandContext& ctx) {
    if (!InRange(d, ctx)) return;
    const uint64_t good = GoodSectors(ctx);
    const uint32_t size = d.config.logicalSectorSize;
    if (ctx.in != nullptr) {
        // The transport may offer less than the command reads: what fits is moved.
        const uint64_t bytes = std::min<uint64_t>(good * size, ctx.inCapacity);
        const uint64_t whole = bytes / size;
        d.store.Read(ctx.lba, whole, ctx.in);
        if (bytes % size != 0) {
            std::vector<uint8_t> sector(size);
            d.store.Read(ctx.lba + whole, 1, sector.data());
            std::copy_n(sector.data(), bytes % size, ctx.in + whole * size);
        }
        ctx.reply.bytesTransferred = static_cast<uint32_t>(bytes);
    }
    EndWithInjected(ctx, good);
}

void ExecuteWrite(AtaDrive::Impl& d, CommandContext& ctx) {
    if (!InRange(d, ctx)) return;
    const uint32_t size = d.config.logicalSectorSize;
    // A write whose data the transport does not deliver in full changes nothing.
    if (ctx.count * size > UINT32_MAX || !ctx.HasDataOut(static_cast<uint32_t>(ctx.count * size))) {
        ctx.Abort();
        return;
    }
    const uint64_t good = GoodSectors(ctx);
    d.store.Write(ctx.lba, good, ctx.out);
    ctx.reply.bytesTransferred = static_cast<uint32_t>(good * size);
    EndWithInjected(ctx, good);
}

void ExecuteVerify(AtaDrive::Impl& d, CommandContext& ctx) {
    if (!InRange(d, ctx)) return;
    EndWithInjected(ctx, GoodSectors(ctx));
}

void ExecuteFlush(AtaDrive::Impl&, CommandContext&) {}

}  // namespace sim
