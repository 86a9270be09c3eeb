// The sector stamp's writer and checker (see SectorStamp.h).
#include "rw_test_engine/SectorStamp.h"

#include <cstring>
#include <stdexcept>

#include "platform/vcl/SysUtils.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the word sums below read little-endian words directly"
#endif

namespace {

constexpr uint32_t kTimeOffset = 12;   // first byte of the time text
constexpr uint32_t kTimeChars = 13;    // "mmddhhnnsszzz"
constexpr uint32_t kTimeField = 14;    // the text and the zero after it

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline void StoreBigEndian64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Eight 16-bit lanes; lane additions wrap, which is exactly the sum modulo 65536 wanted.
typedef uint16_t Words8 __attribute__((vector_size(16)));

inline Words8 LoadWords8(const uint8_t* p) {
    Words8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The sum of the eight lanes, folded into lane 0 in three shuffled additions.
inline uint16_t FoldLanes(Words8 a) {
#if defined(__clang__)
    a += __builtin_shufflevector(a, a, 4, 5, 6, 7, 0, 1, 2, 3);
    a += __builtin_shufflevector(a, a, 2, 3, 0, 1, 2, 3, 0, 1);
    a += __builtin_shufflevector(a, a, 1, 0, 1, 0, 1, 0, 1, 0);
#else
    a += __builtin_shuffle(a, Words8{4, 5, 6, 7, 0, 1, 2, 3});
    a += __builtin_shuffle(a, Words8{2, 3, 0, 1, 2, 3, 0, 1});
    a += __builtin_shuffle(a, Words8{1, 0, 1, 0, 1, 0, 1, 0});
#endif
    return a[0];
}

// The sum modulo 65536 of the little-endian words of p[0, bytes), `bytes` even.
inline uint16_t SumWords(const uint8_t* p, uint32_t bytes) {
    Words8 a{}, b{}, c{}, d{};
    uint32_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        a += LoadWords8(p + i);
        b += LoadWords8(p + i + 16);
        c += LoadWords8(p + i + 32);
        d += LoadWords8(p + i + 48);
    }
    for (; i + 16 <= bytes; i += 16) a += LoadWords8(p + i);
    a += b + c + d;
    uint16_t sum = FoldLanes(a);
    for (; i + 2 <= bytes; i += 2) sum = static_cast<uint16_t>(sum + (p[i] | (p[i + 1] << 8)));
    return sum;
}

// True when the last two bytes of the sector hold the sum of the words before them. The sum of
// all S / 2 words counts the stored word once more, so a sector is right when that sum is twice
// the stored word.
inline bool ChecksumHolds(const uint8_t* sector, uint32_t sectorSize) {
    const uint16_t stored = static_cast<uint16_t>(sector[sectorSize - 2] | (sector[sectorSize - 1] << 8));
    if (sectorSize % 2 != 0) return DiskDevice::WordSum(sector, sectorSize - 2) == stored;
    return SumWords(sector, sectorSize) == static_cast<uint16_t>(2 * stored);
}

#if defined(__x86_64__)
// Sixteen lanes, for processors with 256-bit integer additions.
typedef uint16_t Words16 __attribute__((vector_size(32)));

// The first of `sectors` sectors whose checksum (when `checksum`) or address (when `lba`) is
// wrong, or `sectors` when every one is right: a scan of the whole transfer at 32 bytes a step.
// `sectorSize` is a multiple of 64.
__attribute__((target("avx2"))) uint32_t FirstSuspectAvx2(const uint8_t* buffer, uint32_t sectors, uint32_t sectorSize,
                                                          uint64_t firstLba, bool checksum, bool lba) {
    for (uint32_t i = 0; i < sectors; ++i) {
        const uint8_t* p = buffer + static_cast<size_t>(i) * sectorSize;
        if (lba && LoadBigEndian64(p) != firstLba + i) return i;
        if (!checksum) continue;
        Words16 a{}, b{};
        for (uint32_t k = 0; k < sectorSize; k += 64) {
            Words16 x, y;
            std::memcpy(&x, p + k, sizeof x);
            std::memcpy(&y, p + k + 32, sizeof y);
            a += x;
            b += y;
        }
        a += b;
        Words8 low, high;
        std::memcpy(&low, &a, sizeof low);
        std::memcpy(&high, reinterpret_cast<const uint8_t*>(&a) + sizeof low, sizeof high);
        const uint16_t stored = static_cast<uint16_t>(p[sectorSize - 2] | (p[sectorSize - 1] << 8));
        if (FoldLanes(low + high) != static_cast<uint16_t>(2 * stored)) return i;
    }
    return sectors;
}

bool HasAvx2() {
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return yes;
}
#endif

// The first sector the exact checks need to look at: on processors with 256-bit additions the
// good sectors before it are passed over by the wide scan; elsewhere 0.
inline uint32_t FirstSuspect(const uint8_t* buffer, uint32_t sectors, uint32_t sectorSize, uint64_t firstLba,
                             bool checksum, bool lba) {
#if defined(__x86_64__)
    if (sectorSize % 64 == 0 && HasAvx2()) return FirstSuspectAvx2(buffer, sectors, sectorSize, firstLba, checksum, lba);
#endif
    (void)buffer, (void)sectors, (void)sectorSize, (void)firstLba, (void)checksum, (void)lba;
    return 0;
}

inline bool TimeHolds(const uint8_t* sector, const char* stepTime) {
    return std::strncmp(reinterpret_cast<const char*>(sector + kTimeOffset), stepTime ? stepTime : "", kTimeChars) == 0;
}

// Bytes 12-24 of a sector up to the first zero byte.
std::string ReadTimeText(const uint8_t* sector) {
    const char* text = reinterpret_cast<const char*>(sector + kTimeOffset);
    return std::string(text, strnlen(text, kTimeChars));
}

}  // namespace

// ---- writer ----

StampLayout StampLayout::FromSwitches(uint8_t lbaStampOn, uint8_t tagOn, uint8_t timeStampOn, uint8_t checksumOn,
                                      int32_t tagValue) {
    StampLayout layout;
    layout.lba = lbaStampOn == 1;
    layout.tag = layout.lba && tagOn == 1;
    layout.time = layout.lba && timeStampOn == 1;
    layout.checksum = checksumOn == 1;
    const uint32_t tag = static_cast<uint32_t>(tagValue);
    layout.tagBytes = {static_cast<uint8_t>(tag >> 24), static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 8),
                       static_cast<uint8_t>(tag)};
    return layout;
}

const char* StampLayout::Phase() const {
    if (lba) return "LogLba";
    if (checksum) return "ChkSum";
    return "";
}

AnsiString CommandTimeText() { return FormatDateTime("mmddhhnnsszzz", Now()); }

uint32_t StampSectors(uint8_t* buffer, uint32_t length, uint32_t sectorSize, uint64_t firstLba,
                      const StampLayout& layout, const char* timeText) {
    if (!buffer || sectorSize < kStampMinSectorBytes || (!layout.lba && !layout.checksum)) return 0;
    char time[kTimeField] = {};
    if (layout.time && timeText) std::strncpy(time, timeText, kTimeChars);
    const uint32_t sectors = length / sectorSize;
    for (uint32_t i = 0; i < sectors; ++i) {
        uint8_t* p = buffer + static_cast<size_t>(i) * sectorSize;
        if (layout.lba) {
            StoreBigEndian64(p, firstLba + i);
            if (layout.tag) std::memcpy(p + 8, layout.tagBytes.data(), 4);
            if (layout.time) std::memcpy(p + kTimeOffset, time, kTimeField);
        }
        if (layout.checksum) DiskDevice::AppendChecksum(p, sectorSize - 2);
    }
    return sectors;
}

void RecordAccessStep(std::vector<_ACCESS_STEP>& steps, _ACCESS_STEP& current, uint64_t offset, uint32_t length,
                      const char* timeText) {
    current.Offset = offset;
    current.Length = length;
    std::memset(current.Time, 0, sizeof current.Time);
    if (timeText) std::strncpy(current.Time, timeText, sizeof current.Time - 1);
    steps.push_back(current);
}

// ---- checker ----

uint8_t StampErrorRow(StampError error) {
    switch (error) {
    case StampError::Checksum: return ResultRow::ChecksumError;
    case StampError::Lba: return ResultRow::LbaError;
    case StampError::Time: return ResultRow::TimeStampError;
    case StampError::None: break;
    }
    return ResultRow::ExecutionPass;
}

StepTimeIndex::StepTimeIndex(const std::vector<_ACCESS_STEP>& steps, uint32_t sectorSize)
    : steps_(steps), sectorSize_(sectorSize) {
    for (size_t i = 0; i < steps.size(); ++i) byTime_.emplace(std::string(steps[i].Time, strnlen(steps[i].Time, kTimeChars)), i);
}

bool StepTimeIndex::RewrittenLater(size_t stepIndex, uint64_t lba, const uint8_t* readTime) const {
    if (sectorSize_ == 0) return false;
    const char* text = reinterpret_cast<const char*>(readTime);
    const auto range = byTime_.equal_range(std::string(text, strnlen(text, kTimeChars)));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second <= stepIndex) continue;
        const _ACCESS_STEP& step = steps_[it->second];
        const uint64_t first = step.Offset / sectorSize_;
        if (lba >= first && lba - first < step.Length / sectorSize_) return true;
    }
    return false;
}

StampChecks StampChecks::FromSwitches(uint8_t checksumOn, uint8_t verifyLba, uint8_t verifyTimeStamp,
                                      uint8_t continueOnError, bool replay, const char* stepTime) {
    StampChecks checks;
    checks.checksum = checksumOn == 1;
    checks.lba = verifyLba == 1;
    checks.time = checks.lba && replay && verifyTimeStamp == 1;
    checks.continueOnError = continueOnError != 0;
    checks.stepTime = stepTime;
    return checks;
}

StampVerdict CheckSectors(const uint8_t* buffer, uint32_t length, uint32_t sectorSize, uint64_t firstLba,
                          const StampChecks& checks, StampCounts& counts) {
    StampVerdict first;
    if (!buffer || !checks.Any() || sectorSize < 8) return first;
    // The time text and the checksum need the whole stamp; smaller sectors are checked by address.
    const bool checksum = checks.checksum && sectorSize >= 4;
    const bool time = checks.time && sectorSize >= kStampMinSectorBytes;
    const uint32_t sectors = length / sectorSize;
    const auto fail = [&](StampError error, uint32_t i) {
        if (!first.Failed()) first = StampVerdict{error, i, firstLba + i};
        return !checks.continueOnError;
    };
    // Without the time check, good sectors are passed over by the wide scan; the exact checks
    // start at the first sector that may fail one of them.
    const uint32_t start = time ? 0 : FirstSuspect(buffer, sectors, sectorSize, firstLba, checksum, checks.lba);
    for (uint32_t i = start; i < sectors; ++i) {
        const uint8_t* p = buffer + static_cast<size_t>(i) * sectorSize;
        const uint64_t lba = firstLba + i;
        if (checksum && !ChecksumHolds(p, sectorSize)) {
            ++counts.checksumErrors;
            if (fail(StampError::Checksum, i)) return first;
        }
        if (!checks.lba) continue;
        if (LoadBigEndian64(p) != lba) {
            ++counts.lbaErrors;
            if (fail(StampError::Lba, i)) return first;
        }
        if (time && !TimeHolds(p, checks.stepTime) &&
            !(checks.laterSteps && checks.laterSteps->RewrittenLater(checks.stepIndex, lba, p + kTimeOffset))) {
            ++counts.timeStampErrors;
            if (fail(StampError::Time, i)) return first;
        }
    }
    return first;
}

AnsiString StampFailureLine(StampError error, std::optional<uint64_t> lba, std::optional<uint64_t> startLba,
                            std::optional<AnsiString> writeTime, std::optional<AnsiString> readTime) {
    AnsiString line;
    switch (error) {
    case StampError::Checksum:
        line = lba ? Format("CheckSum Compare Error - Lba = 0x%X ", static_cast<uint32_t>(*lba))
                   : AnsiString("CheckSum Compare Error - Lba = null");
        break;
    case StampError::Lba:
        line = lba ? Format("Check Lba Error - Lba = 0x%X ", static_cast<uint32_t>(*lba))
                   : AnsiString("Check Lba Error - Lba = null");
        break;
    case StampError::Time:
        line = lba ? Format("Check Time Stamp Error - Lba = 0x%X", static_cast<uint32_t>(*lba))
                   : AnsiString("Check Time Stamp Error - Lba = null");
        line += " , Time[Write - Read] = [" + (writeTime ? *writeTime : AnsiString("null")) + " - " +
                (readTime ? *readTime : AnsiString("null")) + "] ";
        break;
    case StampError::None: return AnsiString();
    }
    line += startLba ? Format("(Start Lba = 0x%X)", static_cast<uint32_t>(*startLba)) : AnsiString("(Start Lba = null)");
    return line;
}

AnsiString StampFailureLine(const StampVerdict& verdict, uint64_t startLba, const char* stepTime,
                            const uint8_t* sector) {
    // Each piece is formed under its own guard: a piece that cannot be formed gives its fixed text.
    const auto piece = [](auto&& make) -> std::optional<AnsiString> {
        try {
            return make();
        } catch (...) {
            return std::nullopt;
        }
    };
    std::optional<AnsiString> writeTime, readTime;
    if (verdict.error == StampError::Time) {
        writeTime = piece([&] { return AnsiString(std::string(stepTime ? stepTime : "", strnlen(stepTime ? stepTime : "", kTimeChars))); });
        readTime = piece([&] {
            if (!sector) throw std::invalid_argument("no sector");
            return AnsiString(ReadTimeText(sector));
        });
    }
    return StampFailureLine(verdict.error, verdict.lba, startLba, writeTime, readTime);
}

uint8_t DumpBuffer(DiskDevice& device, CRITICAL_SECTION* dumpLock, MessageList& messages, int32_t buffer,
                   uint32_t length) {
    return device.SaveBuf(dumpLock, messages, buffer, "", 0, length, 0, 1, device.SaveBufDir, device.SaveBufAltDir,
                          device.SaveBufSubDir, 0);
}

uint8_t EndOnStampFailure(DiskDevice& device, MessageList& messages, const StampVerdict& verdict,
                          uint64_t firstLba, const uint8_t* buffer, uint32_t sectorSize, const char* stepTime,
                          HiTimer& testTimer, bool dump, CRITICAL_SECTION* dumpLock, uint32_t length) {
    device.AbortFlag = 0;
    testTimer.Stop();
    const uint8_t* sector = buffer ? buffer + static_cast<size_t>(verdict.sector) * sectorSize : nullptr;
    messages.push_back({StampFailureLine(verdict, firstLba, stepTime, sector), ReplyRed});
    if (dump) DumpBuffer(device, dumpLock, messages, 0, length);
    return StampErrorRow(verdict.error);
}
