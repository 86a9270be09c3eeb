// The sector stamp: what the write tests put into every whole sector they write, and what the
// read tests verify.
//
// In each whole sector of S bytes, sector i of a transfer whose first LBA is L:
//   bytes 0-7     L + i, unsigned 64-bit, most significant byte first      (lbaStampOn)
//   bytes 8-11    the tag, most significant byte first                    (lbaStampOn, tagOn)
//   bytes 12-25   the command's time text "mmddhhnnsszzz", zero-filled    (lbaStampOn, timeStampOn)
//   bytes S-2,S-1 the 16-bit sum of the little-endian words of bytes 0 to S-3, low byte first
//                 (checksumOn)
// A piece that is off keeps the fill data; a tail shorter than S carries no stamp. LBAs count
// sectors of S from the start of the target: drive LBAs on the raw device, sector numbers within
// a test file. A block proves itself: a read alone tells a misplaced sector (address) from a
// corrupted one (checksum) and from a stale one (time).
//
// The writer and the checker are shared by all four tests. The checker is the hot loop of the
// read tests: it only reads, one pass over the data, with the word sums taken eight words at a
// time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "device/DiskDevice.h"
#include "device/DriveTypes.h"
#include "device/HiTimer.h"
#include "device/Message.h"
#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

// ---- writer ----

// The stamp pieces a write test puts into its sectors, from its PARAM_LIST switches.
struct StampLayout {
    bool lba = false;        // bytes 0-7; without it the tag and the time are not written
    bool tag = false;        // bytes 8-11
    bool time = false;       // bytes 12-25
    bool checksum = false;   // the last two bytes
    std::array<uint8_t, 4> tagBytes{};   // the prepared tag: tagValue most significant byte first

    // Switches count as on only when exactly 1.
    static StampLayout FromSwitches(uint8_t lbaStampOn, uint8_t tagOn, uint8_t timeStampOn, uint8_t checksumOn,
                                    int32_t tagValue);
    // The phase whose name the stamping step reports exceptions under: "LogLba" when the LBA is
    // stamped, "ChkSum" for checksums alone, nothing (empty) when the step does nothing.
    const char* Phase() const;
};

// The byte size of the stamp fields; a sector smaller than this carries no stamp.
constexpr uint32_t kStampMinSectorBytes = 28;

// The command's local time as 13 digits "mmddhhnnsszzz" (month, day, hour, minute, second,
// milliseconds): taken once per write command and shared by its stamps, its access step and its
// command-log line.
AnsiString CommandTimeText();

// Stamps the whole sectors of buffer[0, length): sector i gets LBA firstLba + i and, as `layout`
// says, the tag, the first 13 characters of `timeText` (null: none) and its checksum. Returns
// the sectors stamped (0 when the layout writes nothing or sectorSize is below the stamp size).
uint32_t StampSectors(uint8_t* buffer, uint32_t length, uint32_t sectorSize, uint64_t firstLba,
                      const StampLayout& layout, const char* timeText);

// Records one write command: `current` (the device's CurStep) := offset, length, time, and a copy
// appended to `steps`. Recorded before the write, so a failed command has its step.
void RecordAccessStep(std::vector<_ACCESS_STEP>& steps, _ACCESS_STEP& current, uint64_t offset, uint32_t length,
                      const char* timeText);

// ---- checker ----

// Which check found a sector wrong.
enum class StampError : uint8_t { None = 0, Checksum, Lba, Time };

// The row a failed check ends a test with: 67 "Checksum Error", 73 "Lba Error", 121 "Time Stamp
// Error"; 1 for None.
uint8_t StampErrorRow(StampError error);

// Finds, for a replayed step list, whether a sector whose time text differs from its own step's
// was rewritten by a later step of the same list with exactly the time the sector holds (a later
// command of the same write test overwrote it); such a sector is not stale. Built once per replay.
class StepTimeIndex {
public:
    StepTimeIndex(const std::vector<_ACCESS_STEP>& steps, uint32_t sectorSize);
    // True when a step after `stepIndex` covers `lba` with its whole sectors and carries the time
    // `readTime` (at most 13 characters, ended early by a zero byte).
    bool RewrittenLater(size_t stepIndex, uint64_t lba, const uint8_t* readTime) const;

private:
    const std::vector<_ACCESS_STEP>& steps_;
    uint32_t sectorSize_;
    std::unordered_multimap<std::string, size_t> byTime_;
};

// What a read test checks in each whole sector.
struct StampChecks {
    bool checksum = false;          // checksumOn: 67
    bool lba = false;               // verifyLba: 73
    bool time = false;              // verifyTimeStamp together with verifyLba, replays only: 121
    bool continueOnError = false;   // count every failing check and go on
    const char* stepTime = nullptr; // the replayed step's time text (time check)
    const StepTimeIndex* laterSteps = nullptr;   // replays: sectors rewritten by later steps
    size_t stepIndex = 0;                        // the replayed step's index in its list

    // Switches count as on only when exactly 1 (continueOnError when not 0). The time check
    // needs the LBA check and a replay (`replay` true, with `stepTime`).
    static StampChecks FromSwitches(uint8_t checksumOn, uint8_t verifyLba, uint8_t verifyTimeStamp,
                                    uint8_t continueOnError, bool replay, const char* stepTime);
    bool Any() const { return checksum || lba; }
};

// The failure counters of a read test, per sector and per check.
struct StampCounts {
    uint64_t checksumErrors = 0;
    uint64_t lbaErrors = 0;
    uint64_t timeStampErrors = 0;
};

// The first failing check of a transfer and its sector.
struct StampVerdict {
    StampError error = StampError::None;
    uint32_t sector = 0;     // index of the sector within the transfer
    uint64_t lba = 0;        // its LBA

    bool Failed() const { return error != StampError::None; }
};

// Checks the whole sectors of buffer[0, length) read at firstLba, in order, checksum, then LBA,
// then time. Without continueOnError the first failing check ends the scan (later checks of that
// sector and later sectors are not made); with it every enabled check runs on every sector. Each
// failing check adds one to its counter. Returns the first failure (None when all passed).
StampVerdict CheckSectors(const uint8_t* buffer, uint32_t length, uint32_t sectorSize, uint64_t firstLba,
                          const StampChecks& checks, StampCounts& counts);

// The red line of a failed check. Each piece is given, or absent when it could not be formed; an
// absent piece is replaced by its fixed text ("... - Lba = null", "(Start Lba = null)", "null").
//   checksum: "CheckSum Compare Error - Lba = 0x%X " + "(Start Lba = 0x%X)"
//   LBA:      "Check Lba Error - Lba = 0x%X " + "(Start Lba = 0x%X)"
//   time:     "Check Time Stamp Error - Lba = 0x%X" + " , Time[Write - Read] = [" + w + " - " + r
//             + "] " + "(Start Lba = 0x%X)"
// "%X" shows the low 32 bits of the LBA.
AnsiString StampFailureLine(StampError error, std::optional<uint64_t> lba, std::optional<uint64_t> startLba,
                            std::optional<AnsiString> writeTime = std::nullopt,
                            std::optional<AnsiString> readTime = std::nullopt);
// The same from the failing sector: the write time is the first 13 characters of `stepTime`, the
// read time bytes 12-24 of `sector` up to the first zero byte.
AnsiString StampFailureLine(const StampVerdict& verdict, uint64_t startLba, const char* stepTime,
                            const uint8_t* sector);

// Writes `length` bytes of the read buffer (`buffer` 0) or the write buffer (1) to a dump file
// beside the program, appended, with "_RBuf_"/"_WBuf_", the time and ".bin" in its name, under
// `dumpLock`. The device's dump folders are used; its result is the dump's.
uint8_t DumpBuffer(DiskDevice& device, CRITICAL_SECTION* dumpLock, MessageList& messages, int32_t buffer,
                   uint32_t length);

// The end of a test on a failed check (continueOnError off): AbortFlag cleared (a cancel that came
// meanwhile is dropped), `testTimer` stopped, the red failure line appended, the read buffer's
// `length` bytes dumped when `dump` is true. Returns the check's row (67, 73 or 121).
uint8_t EndOnStampFailure(DiskDevice& device, MessageList& messages, const StampVerdict& verdict,
                          uint64_t firstLba, const uint8_t* buffer, uint32_t sectorSize, const char* stepTime,
                          HiTimer& testTimer, bool dump, CRITICAL_SECTION* dumpLock, uint32_t length);
