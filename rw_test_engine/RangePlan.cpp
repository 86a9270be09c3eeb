// The range plan (see RangePlan.h).
#include "rw_test_engine/RangePlan.h"

#include <algorithm>
#include <cmath>

#include "rw_test_engine/CommandRunner.h"

namespace {

// A target above this size sets large48; the comparison is strict, so a target of exactly this
// size stays 0.
constexpr uint64_t kLargeTargetBytes = 128'000'000'000ull;    // above: 48-bit commands
constexpr uint64_t k128GbShortBytes = 128'034'708'480ull;     // 250,067,790 sectors of 512
constexpr uint64_t k128GbFullBytes = 128'035'676'160ull;      // 250,069,680 sectors of 512
// The random-length unit count used when maxRandomSectors is 0; it gives a modulus of 10241 and a
// buffer of 10240 x 512 = 5,242,880 bytes.
constexpr int32_t kDefaultRandomSectors = 10240;
constexpr int32_t kRandomSectorsLimit = 8'388'608;            // 4 GiB of 512-byte units
constexpr uint32_t kRandomUnit = 512;

// Sets only the result row, so every field filled before the refusal is returned as it stands.
RangePlan Refused(RangePlan plan, uint8_t row) {
    plan.result = row;
    return plan;
}

}  // namespace

uint8_t Large48Of(uint64_t targetBytes) { return targetBytes > kLargeTargetBytes ? 1 : 0; }

// Only 0 is replaced, so a negative timeout is passed on unchanged.
int32_t CommandTimeoutOf(int32_t commandTimeoutSeconds) { return commandTimeoutSeconds == 0 ? 60 : commandTimeoutSeconds; }

// The timeout and sector size are stored before any check, so a refused plan still carries them;
// the refusals are checked in a fixed order, and the first one that matches decides the row.
RangePlan PlanRange(const RangeInput& in) {
    RangePlan plan;
    const uint32_t s = in.sectorSize;
    plan.sectorSize = s;
    plan.timeoutSeconds = CommandTimeoutOf(in.commandTimeoutSeconds);

    // The entry point's target checks refuse these before any I/O; a plan never divides by them.
    if (s < 512 || (s & (s - 1)) != 0) return Refused(plan, ResultRow::GetDiskGeometryFailed);
    // Together with the power-of-two check, this keeps lastLba from wrapping below 0.
    if (in.targetBytes < s) return Refused(plan, ResultRow::DiskSizeIsNotEnough);

    int64_t transfer = in.transferSectors > 0 ? static_cast<int64_t>(in.transferSectors) * s
                                              : static_cast<int64_t>(in.transferKiB) * 1024;
    // Whole sectors of S: every byte a command moves then carries a stamp at a sector's start.
    if (transfer > 0) transfer = (transfer + s - 1) / s * s;
    // The check runs after the rounding, so a size that rounds up past 32 bits is refused too.
    if (transfer <= 0 || transfer > static_cast<int64_t>(UINT32_MAX)) return Refused(plan, ResultRow::ValueOutOfRange);
    plan.transferBytes = static_cast<uint32_t>(transfer);
    // The check applies only when randomLength is exactly 1; otherwise an out-of-range value just
    // leaves the random fields at 0.
    if (in.randomLength == 1 && (in.maxRandomSectors < 0 || in.maxRandomSectors >= kRandomSectorsLimit))
        return Refused(plan, ResultRow::ValueOutOfRange);
    if (in.maxRandomSectors >= 0 && in.maxRandomSectors < kRandomSectorsLimit) {
        const uint32_t units = in.maxRandomSectors == 0 ? kDefaultRandomSectors : static_cast<uint32_t>(in.maxRandomSectors);
        // A draw modulo units + 1 falls in 0..units, and DrawTransferLength turns a 0 into 1, so
        // every length is between 1 and units units.
        plan.randomModulus = units + 1;
        plan.randomBufferBytes = units * kRandomUnit;
    }

    plan.targetBytes = in.rawTarget && in.sizeFromGeometry && in.targetBytes == k128GbShortBytes ? k128GbFullBytes
                                                                                                 : in.targetBytes;
    plan.large48 = Large48Of(plan.targetBytes);

    // A negative LBA widens to a value above any last LBA. Beside a non-negative end, the swap
    // makes it the end, which is then clamped; if both are negative, the start is refused with
    // LbaError.
    uint64_t start = static_cast<uint64_t>(static_cast<int64_t>(in.startLba));
    uint64_t end = static_cast<uint64_t>(static_cast<int64_t>(in.endLba));
    if (start > end) std::swap(start, end);
    // A trailing partial sector is left out: 1,000,000 bytes at S = 512 give 1953 whole sectors,
    // so lastLba is 1952.
    plan.lastLba = plan.targetBytes / s - 1;
    if (start > plan.lastLba) return Refused(plan, ResultRow::LbaError);
    // An end of 0 always means the last LBA, even when the start is also 0.
    if (end == 0 || end > plan.lastLba) end = plan.lastLba;
    plan.startLba = start;
    plan.endLba = end;
    plan.startOffset = start * s;
    plan.endOffset = (end + 1) * s;
    plan.rangeBytes = plan.endOffset - plan.startOffset;

    if (in.random) {
        if (plan.rangeBytes < plan.transferBytes) return Refused(plan, ResultRow::ValueOutOfRange);
        // For example, a range of 5120 bytes with a 1024-byte transfer at S = 512 gives 4096 / 512
        // = 8 candidates; a range equal to the transfer gives 0 and is refused.
        plan.candidates = (plan.rangeBytes - plan.transferBytes) / s;
        if (plan.candidates == 0) return Refused(plan, ResultRow::ValueOutOfRange);
    } else {
        plan.wholeTransfers = plan.rangeBytes / plan.transferBytes;
        // The remainder is below transferBytes, which fits in 32 bits, so the narrowing cast keeps
        // the value.
        plan.remainderBytes = static_cast<uint32_t>(plan.rangeBytes % plan.transferBytes);
    }
    // The value passes through uint32_t, so a negative MiB count is read as its unsigned 32-bit
    // value before the shift by 20 (x 1,048,576).
    if (in.sizeLimitMiB != 0) plan.sizeLimitBytes = static_cast<uint64_t>(static_cast<uint32_t>(in.sizeLimitMiB)) << 20;
    return plan;
}

uint64_t DrawCommandOffset(DiskDevice& device, const RangePlan& plan) {
    uint64_t index;
    // With no candidates, as in a sequential plan, the offset is the start offset itself.
    if (plan.candidates == 0) {
        index = 0;
    } else if (plan.candidates <= UINT32_MAX) {
        index = device.NextRandom() % plan.candidates;
    } else {
        // The order of draws, high first and then low, fixes which generator values make up each
        // 64-bit index.
        const uint64_t high = device.NextRandom();
        const uint64_t low = device.NextRandom();
        index = ((high << 32) | low) % plan.candidates;
    }
    return index * plan.sectorSize + plan.startOffset;
}

uint32_t DrawTransferLength(DiskDevice& device, const RangePlan& plan, bool roundToSector) {
    // With randomModulus 0, the length is one unit (512 bytes) and no draw is taken.
    uint32_t units = plan.randomModulus ? device.NextRandom() % plan.randomModulus : 1;
    if (units == 0) units = 1;
    uint64_t length = static_cast<uint64_t>(units) * kRandomUnit;
    // For example, at S = 4096, 3 units (1536 bytes) round up to 4096.
    if (roundToSector && plan.sectorSize > kRandomUnit)
        length = (length + plan.sectorSize - 1) / plan.sectorSize * plan.sectorSize;
    return static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
}

uint32_t ClipRead(const RangePlan& plan, uint64_t offset, uint32_t length) {
    if (offset >= plan.targetBytes) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(length, plan.targetBytes - offset));
}

uint32_t ClipWrite(const RangePlan& plan, uint64_t offset, uint32_t length) {
    // The write end is the nearer of the target's end and the range's end, so a write never
    // crosses either one.
    const uint64_t end = std::min(plan.targetBytes, plan.endOffset);
    if (offset >= end) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(length, end - offset));
}

uint64_t ReplayCount(uint64_t steps, double fraction) {
    // Comparisons with NaN are false, so NaN, 0 and negative fractions all return 0.
    if (!(fraction > 0.0)) return 0;   // NaN too
    if (fraction >= 1.0) return steps;
    // The min keeps a rounded-up double product from going above steps; for example, 7 steps x 0.5
    // gives 3.
    return std::min<uint64_t>(steps, static_cast<uint64_t>(std::trunc(static_cast<double>(steps) * fraction)));
}

// randomLength, maxRandomSectors and random keep their defaults here, so a random test must set
// them afterwards; with maxRandomSectors left at 0, PlanRange still fills in the 10240-unit random
// fields.
RangeInput RangeInputOf(const TestRun& run) {
    const PARAM_LIST& p = run.params;
    RangeInput in;
    in.startLba = p.startLba;
    in.endLba = p.endLba;
    in.transferSectors = p.transferSectors;
    in.transferKiB = p.transferKiB;
    in.sizeLimitMiB = p.sizeLimitMiB;
    in.commandTimeoutSeconds = p.commandTimeoutSeconds;
    in.targetBytes = run.targetBytes;
    in.sectorSize = run.sectorSize;
    in.rawTarget = !run.onTestFile;
    in.sizeFromGeometry = run.sizeFromGeometry;
    return in;
}
