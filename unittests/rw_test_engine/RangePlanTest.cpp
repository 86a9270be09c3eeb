// The range plan: the table of ranges and sizes, every refused parameter set ending at once with
// its row, the clips and the draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sim/Clock.h"
#include "rw_test_engine/RangePlan.h"

namespace {

// Builds a random-mode input with 512 KiB transfers over a target of the given byte size and
// sector size. Every other field keeps its default, so each case changes only what it tests.
RangeInput Random(uint64_t targetBytes, uint32_t s = 512) {
    RangeInput in;
    in.transferKiB = 512;
    in.targetBytes = targetBytes;
    in.sectorSize = s;
    in.random = true;
    return in;
}

TEST(RangePlan, RangesAndSizes) {
    struct Case {
        const char* name;
        RangeInput in;
        // Expected plan values in table order: start, end and last LBA, random candidates, whole
        // sequential transfers, transfer and remainder bytes, target bytes and the large48 flag.
        uint64_t start, end, last, candidates, whole;
        uint32_t transfer, remainder;
        uint64_t target;
        uint8_t large48;
    };
    // Start 1000 above end 10 is swapped to 10..1000. With one-sector (512-byte) commands this
    // gives 1000 - 10 + 1 - 1 = 990 candidate starts.
    RangeInput swapped = Random(1 << 30);
    swapped.startLba = 1000, swapped.endLba = 10, swapped.transferKiB = 0, swapped.transferSectors = 1;
    // A 2^33-byte target of 4096-byte sectors has 2^21 sectors. Eight sectors per command give
    // 32768 bytes and 2^21 - 8 candidates, with transferKiB left at 512.
    RangeInput sectors4k = Random(1ull << 33, 4096);
    sectors4k.transferSectors = 8;
    // 100..2147 spans 2048 sectors. A 512 KiB command takes 1024 of them, so 2048 - 1024 = 1024
    // starts remain.
    RangeInput range2048 = Random(1 << 30);
    range2048.startLba = 100, range2048.endLba = 2147;
    // A 1 MiB target has 2048 sectors, so end 99999 is cut to LBA 2047. A 1 KiB command is two
    // sectors, which gives 2048 - 2 = 2046 candidates.
    RangeInput beyondEnd = Random(1 << 20);
    beyondEnd.endLba = 99999, beyondEnd.transferKiB = 1;
    // A sequential range of the single sector 2047 holds no whole 512 KiB transfer. It leaves a
    // 512-byte remainder.
    RangeInput lastOnly = Random(1 << 20);
    lastOnly.random = false, lastOnly.startLba = 2047, lastOnly.endLba = 2047;
    RangeInput endZero = lastOnly;
    endZero.endLba = 0;   // start above the end: swapped first, so the range is the whole target
    RangeInput seq = Random(1 << 20);
    // 0..0x17F is 384 sectors, 196608 bytes, so three whole 64 KiB transfers and no remainder.
    seq.random = false, seq.startLba = 0, seq.endLba = 0x17F, seq.transferKiB = 64;   // 0x30000 bytes
    // With rawTarget off, a size taken from the geometry keeps the given 250,067,790 sectors.
    RangeInput shortFile = Random(128'034'708'480ull);
    shortFile.rawTarget = false;
    shortFile.sizeFromGeometry = true;
    // On the raw target the geometry size wins. The expected 128,035,676,160 bytes are 250,069,680
    // sectors, last LBA 250,069,679.
    RangeInput shortGeometry = Random(128'034'708'480ull);
    shortGeometry.sizeFromGeometry = true;
    // Range 0..9 is 10 sectors, 40960 bytes. 6 KiB rounds up to 8192 bytes, so five whole
    // transfers fit.
    RangeInput sixKiB4k = Random(1ull << 33, 4096);
    sixKiB4k.random = false, sixKiB4k.startLba = 0, sixKiB4k.endLba = 9, sixKiB4k.transferKiB = 6;
    RangeInput oneSector4k = Random(1ull << 33, 4096);
    oneSector4k.transferKiB = 0, oneSector4k.transferSectors = 1;
    // The last two rows bracket large48: 250,000,000 sectors keep it 0, and one more sector sets
    // it.
    const Case cases[] = {
        {"start and end swapped, one-sector commands", swapped, 10, 1000, (1 << 21) - 1, 990, 0, 512, 0, 1 << 30, 0},
        {"transferSectors beats transferKiB on 4096-byte sectors", sectors4k, 0, (1 << 21) - 1, (1 << 21) - 1,
         (1ull << 21) - 8, 0, 32768, 0, 1ull << 33, 0},
        {"2048 sectors of 512 and 512 KiB commands: 1024 candidates", range2048, 100, 2147, (1 << 21) - 1, 1024, 0,
         524288, 0, 1 << 30, 0},
        {"an end beyond the target is its last LBA", beyondEnd, 0, 2047, 2047, 2046, 0, 1024, 0, 1 << 20, 0},
        {"a start at the last LBA: one remainder", lastOnly, 2047, 2047, 2047, 0, 0, 524288, 512, 1 << 20, 0},
        {"end 0 below the start swaps into the whole target", endZero, 0, 2047, 2047, 0, 2, 524288, 0, 1 << 20, 0},
        {"sequential whole transfers and remainder", seq, 0, 0x17F, 2047, 0, 3, 65536, 0, 1 << 20, 0},
        {"raw 128 GB short size from the geometry is taken whole", shortGeometry, 0, 250'069'679, 250'069'679,
         250'069'680 - 1024, 0, 524288, 0, 128'035'676'160ull, 1},
        {"an IDENTIFY count of the 128 GB short size stands", Random(128'034'708'480ull), 0, 250'067'789,
         250'067'789, 250'067'790 - 1024, 0, 524288, 0, 128'034'708'480ull, 1},
        {"6 KiB on 4096-byte sectors is rounded up to two sectors", sixKiB4k, 0, 9, (1 << 21) - 1, 0, 5, 8192, 0,
         1ull << 33, 0},
        {"one sector of 4096 bytes", oneSector4k, 0, (1 << 21) - 1, (1 << 21) - 1, (1ull << 21) - 1, 0, 4096, 0,
         1ull << 33, 0},
        {"a test file keeps its size", shortFile, 0, 250'067'789, 250'067'789, 250'067'790 - 1024, 0, 524288, 0,
         128'034'708'480ull, 1},
        {"128e9 bytes stay 28-bit", Random(128'000'000'000ull), 0, 249'999'999, 249'999'999, 250'000'000 - 1024, 0,
         524288, 0, 128'000'000'000ull, 0},
        {"128e9 + 512 bytes are 48-bit", Random(128'000'000'512ull), 0, 250'000'000, 250'000'000, 250'000'001 - 1024,
         0, 524288, 0, 128'000'000'512ull, 1},
    };
    for (const Case& c : cases) {
        const RangePlan p = PlanRange(c.in);
        // The row is cast to int so a refused plan prints its number rather than a character.
        ASSERT_TRUE(p.Ok()) << c.name << " row " << int(p.result);
        EXPECT_EQ(p.startLba, c.start) << c.name;
        EXPECT_EQ(p.endLba, c.end) << c.name;
        EXPECT_EQ(p.lastLba, c.last) << c.name;
        EXPECT_EQ(p.candidates, c.candidates) << c.name;
        EXPECT_EQ(p.wholeTransfers, c.whole) << c.name;
        EXPECT_EQ(p.transferBytes, c.transfer) << c.name;
        EXPECT_EQ(p.remainderBytes, c.remainder) << c.name;
        EXPECT_EQ(p.targetBytes, c.target) << c.name;
        EXPECT_EQ(p.large48, c.large48) << c.name;
        // startOffset must equal the start LBA times the input sector size.
        EXPECT_EQ(p.startOffset, c.start * c.in.sectorSize) << c.name;
    }
}

// With randomLength set, the modulus is the sector maximum plus one, and the buffer is that
// maximum times 512 bytes. By default these are 10241 and 10240 × 512 = 5,242,880. With 2048 they
// become 2049 and 1,048,576.
TEST(RangePlan, LoopValuesOfTheSetUp) {
    RangeInput in = Random(1 << 30);
    in.randomLength = 1;
    RangePlan p = PlanRange(in);
    EXPECT_EQ(p.randomModulus, 10241u);
    EXPECT_EQ(p.randomBufferBytes, 5'242'880u);
    EXPECT_EQ(p.timeoutSeconds, 60);
    EXPECT_EQ(p.sizeLimitBytes, 0u);
    in.maxRandomSectors = 2048, in.commandTimeoutSeconds = 30, in.sizeLimitMiB = 512;
    p = PlanRange(in);
    EXPECT_EQ(p.randomModulus, 2049u);
    EXPECT_EQ(p.randomBufferBytes, 1'048'576u);
    EXPECT_EQ(p.timeoutSeconds, 30);
    // sizeLimitMiB is turned into bytes: 512 × 1048576 = 536,870,912. It stays 0 when no limit is
    // set.
    EXPECT_EQ(p.sizeLimitBytes, 536'870'912u);
}

TEST(RangePlan, DegenerateParametersEndAtOnceWithTheirRow) {
    struct Case {
        const char* name;
        RangeInput in;
        uint8_t row;
    };
    // Copies the input, applies the change to the copy and returns it, so base stays untouched for
    // every row.
    const auto with = [](RangeInput in, auto&& change) {
        change(in);
        return in;
    };
    const RangeInput base = Random(1 << 30);
    // Only the refused row is checked; the row numbers are compared as given.
    const Case cases[] = {
        {"S of 0", with(base, [](RangeInput& i) { i.sectorSize = 0; }), 11},
        {"S below 512", with(base, [](RangeInput& i) { i.sectorSize = 256; }), 11},
        {"S not a power of two", with(base, [](RangeInput& i) { i.sectorSize = 520; }), 11},
        {"a target smaller than one sector", with(base, [](RangeInput& i) { i.targetBytes = 511; }), 133},
        {"a transfer size of 0", with(base, [](RangeInput& i) { i.transferKiB = 0; }), 172},
        {"a negative transfer size", with(base, [](RangeInput& i) { i.transferKiB = -1; }), 172},
        {"a negative transferSectors falls back to transferKiB 0", with(base, [](RangeInput& i) { i.transferSectors = -8, i.transferKiB = 0; }),
         172},
        {"a transfer of 4 GiB", with(base, [](RangeInput& i) { i.transferKiB = 4 * 1024 * 1024; }), 172},
        {"a transfer of 4 GiB in sectors", with(base, [](RangeInput& i) { i.transferSectors = 8 * 1024 * 1024; }), 172},
        {"maxRandomSectors below 0", with(base, [](RangeInput& i) { i.randomLength = 1, i.maxRandomSectors = -1; }), 172},
        {"maxRandomSectors of 8,388,608", with(base, [](RangeInput& i) { i.randomLength = 1, i.maxRandomSectors = 8'388'608; }),
         172},
        {"a random range shorter than one transfer", with(base, [](RangeInput& i) { i.endLba = 1022; }), 172},
        {"a random range of exactly one transfer has no candidate",
         with(base, [](RangeInput& i) { i.endLba = 1023; }), 172},
        {"a start beyond the last LBA", with(base, [](RangeInput& i) { i.startLba = 1 << 21, i.endLba = 1 << 21; }), 73},
        {"a negative start and end widen beyond the target", with(base, [](RangeInput& i) { i.startLba = -1, i.endLba = -1; }), 73},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanRange(c.in).result, c.row) << c.name;
    }
    // A negative maxRandomSectors matters only when lengths are drawn.
    RangeInput fixed = base;
    fixed.maxRandomSectors = -1;
    EXPECT_TRUE(PlanRange(fixed).Ok());
}

TEST(RangePlan, ClipsKeepWritesInsideTheRangeAndReadsInsideTheTarget) {
    // 1953 × 512 = 999,936, so 64 bytes past the last whole sector belong to no LBA.
    RangeInput in = Random(1'000'000);   // 1953 whole sectors and 64 bytes
    in.random = false, in.endLba = 100, in.transferKiB = 64;
    const RangePlan p = PlanRange(in);
    ASSERT_TRUE(p.Ok());
    // A write from sector 50 is cut to sectors 50..100, the 51 sectors up to endLba.
    EXPECT_EQ(ClipWrite(p, 50 * 512, 65536), 51u * 512) << "a write ends with endLba";
    EXPECT_EQ(ClipRead(p, 50 * 512, 65536), 65536u) << "a read keeps its length inside the target";
    // Reads are cut only at the target's byte size: 100 bytes remain before 1,000,000.
    EXPECT_EQ(ClipRead(p, 1'000'000 - 100, 65536), 100u);
    // A write starting past endLba gets no length at all.
    EXPECT_EQ(ClipWrite(p, 101 * 512, 512), 0u);
    in.endLba = 0;
    const RangePlan whole = PlanRange(in);
    // With end 0 the range is the whole target, last LBA 1952. A write from 1950 covers 1950..1952
    // and never touches the trailing 64 bytes.
    EXPECT_EQ(ClipWrite(whole, 1950 * 512, 65536), 3u * 512) << "the partial last sector of a file is never written";
}

TEST(RangePlan, DrawsOfLengthAndOffset) {
    // The random draws run with a simulated clock, and the device is built with an empty name.
    sim::ScopedVirtualClock clock;
    DiskDevice device("");
    RangeInput in = Random(1ull << 33, 4096);
    in.randomLength = 1, in.maxRandomSectors = 3;
    const RangePlan p = PlanRange(in);
    ASSERT_TRUE(p.Ok());
    for (int i = 0; i < 200; ++i) {
        const uint32_t read = DrawTransferLength(device, p, false);
        // With maxRandomSectors 3, read lengths are one to three 512-byte units even on 4096-byte
        // sectors. Write lengths stay one whole sector.
        EXPECT_TRUE(read == 512 || read == 1024 || read == 1536) << read;
        EXPECT_EQ(DrawTransferLength(device, p, true), 4096u) << "write lengths are whole sectors";
        const uint64_t offset = DrawCommandOffset(device, p);
        EXPECT_EQ(offset % 4096, 0u);
        // Offsets are whole sectors and their index stays below the candidate count.
        EXPECT_LT(offset / 4096, p.candidates);
    }
    // One draw for a count that fits in 32 bits, two beyond it: the same generator state gives
    // the single draw's value in the first case.
    RangePlan small = p, large = p;
    // Start offset 0 and sector size 1 make the drawn index the returned offset.
    small.candidates = 1000, small.startOffset = 0, small.sectorSize = 1;
    large.candidates = (1ull << 40) + 3, large.startOffset = 0, large.sectorSize = 1;
    // The generator state is saved and restored before each draw so both paths see the same
    // values.
    const _RAND_STATE saved = device.RandState;
    const uint64_t one = device.NextRandom();
    device.RandState = saved;
    EXPECT_EQ(DrawCommandOffset(device, small), one % 1000);
    device.RandState = saved;
    const uint64_t high = device.NextRandom(), low = device.NextRandom();
    device.RandState = saved;
    // Beyond 32 bits the first draw is the high word and the second the low word, and the 64-bit
    // result is taken modulo the count.
    EXPECT_EQ(DrawCommandOffset(device, large), ((high << 32) | low) % ((1ull << 40) + 3));
}

TEST(RangePlan, ReplayCountClampsItsFraction) {
    // 5 × 0.5 = 2.5 truncates to 2. Fractions above 1 clamp to the whole count, and negative or
    // NaN fractions give 0.
    EXPECT_EQ(ReplayCount(5, 0.5), 2u);
    EXPECT_EQ(ReplayCount(5, 1.0), 5u);
    EXPECT_EQ(ReplayCount(5, 7.5), 5u);
    EXPECT_EQ(ReplayCount(5, -1.0), 0u);
    EXPECT_EQ(ReplayCount(5, std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(ReplayCount(0, 1.0), 0u);
}

}  // namespace
