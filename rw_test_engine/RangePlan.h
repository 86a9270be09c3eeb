// The range plan of a read/write test: where its commands may go and how long they are, worked
// out once before the first command from the test's parameters and its target.
//
// The same rules for all four tests: start and end in order, the last LBA of the target, the end
// clamped to it, the transfer size (transferSectors x S when above 0, else transferKiB x 1024,
// rounded up to whole sectors of S), the 48-bit flag of targets above 128,000,000,000 bytes, the
// size of a raw target of exactly 128,034,708,480 bytes taken as 128,035,676,160 when it came
// from the disk geometry (an IDENTIFY count is the drive's own and stands), and the counts the loops run on: the candidate
// first LBAs of the random tests, the whole transfers and the remainder of the sequential ones.
// Parameters that would leave a loop without an end or a draw without a value are refused here,
// before any transfer, with their row. Every count and byte product is 64-bit.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "device/Message.h"

// The values the plan is made from: the test's PARAM_LIST fields as received, and its target.
struct RangeInput {
    int32_t startLba = 0;            // widened with its sign to 64 bits
    int32_t endLba = 0;              // 0, or beyond the last LBA: the last LBA
    int32_t transferSectors = 0;
    int32_t transferKiB = 0;
    uint8_t randomLength = 0;        // the random tests draw a length per command (exactly 1)
    int32_t maxRandomSectors = 0;    // 512-byte units; 0 means 10240
    int32_t sizeLimitMiB = 0;
    int32_t commandTimeoutSeconds = 0;

    uint64_t targetBytes = 0;        // the raw device's or the test file's size
    uint32_t sectorSize = 0;         // S, the geometry's bytes per sector
    bool rawTarget = true;           // false: a test file
    bool sizeFromGeometry = false;   // the raw size came from the disk geometry, not IDENTIFY
    bool random = false;             // a random test: candidates; else whole transfers and remainder
};

struct RangePlan {
    uint8_t result = ResultRow::ExecutionPass;  // 1, or the row that refuses the parameters
    uint64_t targetBytes = 0;        // after the 128 GB rule
    uint8_t large48 = 0;             // 1: the pass-through commands are 48-bit
    uint32_t sectorSize = 0;
    uint32_t transferBytes = 0;      // the fixed transfer length, whole sectors of S
    uint64_t startLba = 0, endLba = 0, lastLba = 0;
    uint64_t startOffset = 0;        // startLba x S
    uint64_t endOffset = 0;          // (endLba + 1) x S: no write reaches past it
    uint64_t rangeBytes = 0;         // (endLba - startLba + 1) x S
    uint64_t candidates = 0;         // random tests: first LBAs a command may start at
    uint64_t wholeTransfers = 0;     // sequential tests: rangeBytes / transferBytes
    uint32_t remainderBytes = 0;     // and the last partial transfer
    uint32_t randomModulus = 0;      // maxRandomSectors + 1, or 10241
    uint32_t randomBufferBytes = 0;  // the longest drawn length: maxRandomSectors x 512, or 5,242,880
    uint64_t sizeLimitBytes = 0;     // sizeLimitMiB x 1,048,576; 0 none
    int32_t timeoutSeconds = 0;      // commandTimeoutSeconds, 0 made 60

    bool Ok() const { return result == ResultRow::ExecutionPass; }
};

// The 48-bit flag of a target: 1 above 128,000,000,000 bytes (the short 128 GB size of a raw
// drive is above it as it stands and as it is taken whole).
uint8_t Large48Of(uint64_t targetBytes);
// The command timeout of the transfers: commandTimeoutSeconds, 0 made 60.
int32_t CommandTimeoutOf(int32_t commandTimeoutSeconds);

// Works out the plan. Refusals, without a line, in this order:
//   11  S of 0, below 512 or not a power of two, and 133, a target smaller than one sector (the
//       entry point's target checks refuse both, and pass-through with a test file or with S other
//       than 512, before any I/O; the plan repeats the first two only so that it never divides by
//       them);
//   172 a transfer size of 0 or of 2^32 bytes or more; with randomLength a maxRandomSectors below
//       0 or of 8,388,608 or more; a random test's range that holds no whole transfer after its
//       first LBA (no candidate);
//   73  a start beyond the last LBA (no line).
RangePlan PlanRange(const RangeInput& input);

struct TestRun;
// The input of a running test: its range, transfer size, size limit and command timeout as
// received, and its target. A random test adds its random-length fields and `random`.
RangeInput RangeInputOf(const TestRun& run);

// The byte offset of a random command: one draw from the device's generator modulo the candidate
// count when that count fits in 32 bits (the sequence of the 32-bit original), else two draws,
// high then low, modulo the 64-bit count; times S, plus the start offset. `candidates` above 0.
uint64_t DrawCommandOffset(DiskDevice& device, const RangePlan& plan);

// A drawn transfer length: one draw modulo the random-length modulus, a drawn 0 taken as 1, in
// 512-byte units, rounded up to a whole number of sectors of S (`roundToSector`, which both random
// tests pass): a write's stamps then cover every byte it writes, a read reads whole sectors.
uint32_t DrawTransferLength(DiskDevice& device, const RangePlan& plan, bool roundToSector);

// The length of a read at `offset`: cut at the end of the target.
uint32_t ClipRead(const RangePlan& plan, uint64_t offset, uint32_t length);
// The length of a write at `offset`: cut at the end of the target and after endLba, so that no
// write lands outside the range or the test file.
uint32_t ClipWrite(const RangePlan& plan, uint64_t offset, uint32_t length);

// The number of recorded steps a replay reads: trunc(steps x fraction), the fraction clamped to
// [0, 1] (NaN: 0).
uint64_t ReplayCount(uint64_t steps, double fraction);
