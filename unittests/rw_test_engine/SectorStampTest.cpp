// The sector stamp: golden bytes of the writer, and the checker's verdicts, counters and lines.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "device/DiskDevice.h"
#include "platform/sim/Clock.h"
#include "rw_test_engine/SectorStamp.h"

namespace {

// Sector bytes 12 to 24 receive these 13 characters; head0 below shows byte 25 left zero behind
// them.
constexpr const char* kTime = "0315142530123";   // 15 March, 14:25:30.123

// Byte i holds (i * 7 + 3) mod 256, for example byte 1 = 10 and byte 37 = 262 - 256 = 6. This
// pattern differs from a stamp, so bytes a stamp must not touch can be compared against a copy.
std::vector<uint8_t> Filled(uint32_t length) {
    std::vector<uint8_t> buffer(length);
    for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 3);
    return buffer;
}

// The checksum as the format defines it, one word at a time.
uint16_t ReferenceSum(const uint8_t* sector, uint32_t sectorSize) {
    uint16_t sum = 0;
    // For a 512-byte sector i runs 0, 2, ..., 508: 255 little-endian words, excluding bytes 510
    // and 511 where the sum itself is stored. The 16-bit cast makes the sum wrap modulo 65536.
    for (uint32_t i = 0; i + 2 <= sectorSize - 2; i += 2) sum = static_cast<uint16_t>(sum + (sector[i] | (sector[i + 1] << 8)));
    return sum;
}

// All four switches are on with tag 0x11223344, so every piece of the stamp is written.
StampLayout AllOn() { return StampLayout::FromSwitches(1, 1, 1, 1, 0x11223344); }

// Two 512-byte sectors at LBA 0x1234. head0 shows the layout: bytes 0 to 7 hold the LBA
// big-endian, 8 to 11 the tag big-endian, 12 to 24 the time text, and 25 a zero.
TEST(SectorStamp, GoldenBytesOfTwoSectorsOf512) {
    std::vector<uint8_t> buffer = Filled(1024);
    const std::vector<uint8_t> fill = buffer;
    EXPECT_EQ(StampSectors(buffer.data(), 1024, 512, 0x1234, AllOn(), kTime), 2u);

    const uint8_t head0[26] = {0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x11, 0x22, 0x33, 0x44, '0', '3', '1',
                               '5', '1', '4', '2', '5', '3', '0', '1', '2', '3', 0};
    EXPECT_EQ(0, std::memcmp(buffer.data(), head0, 26));
    // The second sector carries 0x1234 + 1 = 0x1235 in its last two LBA bytes.
    const uint8_t lba1[8] = {0, 0, 0, 0, 0, 0, 0x12, 0x35};
    EXPECT_EQ(0, std::memcmp(buffer.data() + 512, lba1, 8));
    for (uint32_t s = 0; s < 2; ++s) {
        const uint8_t* p = buffer.data() + s * 512;
        const uint16_t sum = ReferenceSum(p, 512);
        // The sum is stored little-endian: low byte at 510, high byte at 511.
        EXPECT_EQ(p[510], sum & 0xFF) << "sector " << s;
        EXPECT_EQ(p[511], sum >> 8) << "sector " << s;
        // Bytes 26 to 509 of each sector must still equal the fill.
        EXPECT_EQ(0, std::memcmp(p + 26, fill.data() + s * 512 + 26, 510 - 26)) << "fill kept, sector " << s;
    }
}

TEST(SectorStamp, FourKiBSectorsAndAPartialTailKeepTheirFill) {
    // 1.5 sectors of 4096: one sector stamped, the last half sector keeps its fill data.
    std::vector<uint8_t> buffer = Filled(6144);
    const std::vector<uint8_t> fill = buffer;
    // 6144 bytes are 1.5 sectors of 4096, so the returned count is 1. The LBA 0xFFFFFFFF fills the
    // low four of the eight big-endian bytes.
    EXPECT_EQ(StampSectors(buffer.data(), 6144, 4096, 0xFFFFFFFF, AllOn(), kTime), 1u);
    const uint8_t lba[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(buffer.data(), lba, 8));
    EXPECT_EQ(0, std::memcmp(buffer.data() + 26, fill.data() + 26, 4094 - 26)) << "only the first 26 bytes change";
    const uint16_t sum = ReferenceSum(buffer.data(), 4096);
    // For 4096-byte sectors the checksum moves to bytes 4094 and 4095.
    EXPECT_EQ(buffer[4094] | (buffer[4095] << 8), sum);
    EXPECT_EQ(0, std::memcmp(buffer.data() + 4096, fill.data() + 4096, 2048)) << "the tail is not stamped";

    // Sector 1 of a transfer at 0xFFFFFFFF passes the 32-bit boundary.
    std::vector<uint8_t> two = Filled(1024);
    StampSectors(two.data(), 1024, 512, 0xFFFFFFFF, AllOn(), kTime);
    const uint8_t next[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    // The second sector's LBA is 0x100000000, so byte 3 becomes 1 and the low four bytes become 0.
    // The LBA is not truncated to 32 bits.
    EXPECT_EQ(0, std::memcmp(two.data() + 512, next, 8));
}

// The switch order follows from the cases: LBA, tag, time, checksum. Tag and time are written only
// with the LBA switch on, and only the value 1 turns a switch on. Each case lists the bytes
// allowed to change; the loop checks only that every other byte keeps its fill.
TEST(SectorStamp, EachPieceChangesOnlyItsOwnBytes) {
    struct Case {
        const char* name;
        StampLayout layout;
        std::vector<std::pair<uint32_t, uint32_t>> changed;   // [first, last] byte ranges that may change
    };
    const Case cases[] = {
        {"lba alone", StampLayout::FromSwitches(1, 0, 0, 0, 0x12345678), {{0, 7}}},
        {"checksum alone", StampLayout::FromSwitches(0, 1, 1, 1, 0x12345678), {{510, 511}}},
        {"tag and time without lba", StampLayout::FromSwitches(0, 1, 1, 0, 0x12345678), {}},
        {"time without tag", StampLayout::FromSwitches(1, 0, 1, 0, 0), {{0, 7}, {12, 25}}},
        {"a switch of 2 is off", StampLayout::FromSwitches(2, 2, 2, 2, 0), {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = Filled(512);
        const std::vector<uint8_t> fill = buffer;
        StampSectors(buffer.data(), 512, 512, 0x1234, c.layout, kTime);
        for (uint32_t i = 0; i < 512; ++i) {
            bool mayChange = false;
            // A byte may change if it falls in any of the case's inclusive ranges.
            for (const auto& r : c.changed) mayChange |= i >= r.first && i <= r.second;
            if (!mayChange) {
                EXPECT_EQ(buffer[i], fill[i]) << c.name << " byte " << i;
            }
        }
    }
    std::vector<uint8_t> tagged = Filled(512);
    // LBA and tag on, everything else off: the tag 0x12345678 lands big-endian at bytes 8 to 11.
    StampSectors(tagged.data(), 512, 512, 0, StampLayout::FromSwitches(1, 1, 0, 0, 0x12345678), kTime);
    const uint8_t tag[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(0, std::memcmp(tagged.data() + 8, tag, 4));
}

TEST(SectorStamp, AShortTimeTextLeavesZerosBehindIt) {
    std::vector<uint8_t> buffer = Filled(512);
    // A time text of four characters fills bytes 12 to 15, and bytes 16 to 25 are zeroed rather
    // than keeping the fill.
    StampSectors(buffer.data(), 512, 512, 1, AllOn(), "0305");
    const uint8_t time[14] = {'0', '3', '0', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(buffer.data() + 12, time, 14));
}

TEST(SectorStamp, AccessStepIsRecordedWithTheCommandsTime) {
    std::vector<_ACCESS_STEP> steps;
    _ACCESS_STEP current;
    // RecordAccessStep appends one step with the given offset, length and time, and also leaves
    // the time in `current`.
    RecordAccessStep(steps, current, 0x80000, 0x3000, kTime);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].Offset, 0x80000u);
    EXPECT_EQ(steps[0].Length, 0x3000u);
    EXPECT_STREQ(steps[0].Time, kTime);
    EXPECT_STREQ(current.Time, kTime);
}

// ---- checker ----

struct Stamped {
    // Stamped builds sectorSize * sectors bytes of fill and stamps every sector with all pieces
    // on, from `lba` upward.
    uint32_t sectorSize;
    std::vector<uint8_t> data;
    Stamped(uint32_t s, uint32_t sectors, uint64_t lba) : sectorSize(s), data(Filled(s * sectors)) {
        StampSectors(data.data(), static_cast<uint32_t>(data.size()), s, lba, AllOn(), kTime);
    }
};

// The fifth switch is the replay flag, always true here. The time check below depends on it, and
// the command's time is kTime.
StampChecks Checks(bool checksum, bool lba, bool time, bool goOn = false) {
    return StampChecks::FromSwitches(checksum, lba, time, goOn, true, kTime);
}

// Four stamped sectors at 0x1A00 pass all three checks at both sector sizes, and no counter moves.
TEST(StampChecker, GoodSectorsPassEveryCheck) {
    for (uint32_t s : {512u, 4096u}) {
        Stamped t(s, 4, 0x1A00);
        StampCounts counts;
        EXPECT_FALSE(CheckSectors(t.data.data(), static_cast<uint32_t>(t.data.size()), s, 0x1A00, Checks(1, 1, 1), counts).Failed());
        EXPECT_EQ(counts.checksumErrors + counts.lbaErrors + counts.timeStampErrors, 0u);
    }
}

// Each case flips one byte of sector 3 (xor 0xFF), so the reported LBA is 0x1A00 + 3 = 0x1A03.
// Exactly one counter rises because goOn is off.
TEST(StampChecker, AOneByteChangeInEachCheckedFieldGivesItsLine) {
    struct Case {
        const char* name;
        uint32_t sectorSize;
        uint32_t byte;          // offset within sector 3
        StampChecks checks;
        StampError error;
        const char* line;
    };
    // In the time lines the read text shows the flipped byte as a raw value: '0' (0x30) xor 0xFF =
    // 0xCF, and '3' (0x33) xor 0xFF = 0xCC.
    const Case cases[] = {
        {"lba byte 0, address check", 512, 0, Checks(0, 1, 0), StampError::Lba, "Check Lba Error - Lba = 0x1A03 (Start Lba = 0x1A00)"},
        {"lba byte 7, address check", 4096, 7, Checks(0, 1, 0), StampError::Lba, "Check Lba Error - Lba = 0x1A03 (Start Lba = 0x1A00)"},
        {"lba byte, checksum first", 512, 5, Checks(1, 1, 1), StampError::Checksum,
         "CheckSum Compare Error - Lba = 0x1A03 (Start Lba = 0x1A00)"},
        {"fill byte", 4096, 1000, Checks(1, 0, 0), StampError::Checksum, "CheckSum Compare Error - Lba = 0x1A03 (Start Lba = 0x1A00)"},
        {"checksum low byte", 512, 510, Checks(1, 1, 1), StampError::Checksum,
         "CheckSum Compare Error - Lba = 0x1A03 (Start Lba = 0x1A00)"},
        {"checksum high byte", 4096, 4095, Checks(1, 0, 0), StampError::Checksum,
         "CheckSum Compare Error - Lba = 0x1A03 (Start Lba = 0x1A00)"},
        {"time byte 12", 512, 12, Checks(0, 1, 1), StampError::Time,
         "Check Time Stamp Error - Lba = 0x1A03 , Time[Write - Read] = [0315142530123 - \xCF" "315142530123] (Start Lba = 0x1A00)"},
        {"time byte 24", 4096, 24, Checks(0, 1, 1), StampError::Time,
         "Check Time Stamp Error - Lba = 0x1A03 , Time[Write - Read] = [0315142530123 - 031514253012\xCC] (Start Lba = 0x1A00)"},
    };
    for (const Case& c : cases) {
        // Five sectors are used, so sector 3 is neither the first nor the last.
        Stamped t(c.sectorSize, 5, 0x1A00);
        t.data[3 * c.sectorSize + c.byte] ^= 0xFF;
        StampCounts counts;
        const StampVerdict v = CheckSectors(t.data.data(), static_cast<uint32_t>(t.data.size()), c.sectorSize, 0x1A00, c.checks, counts);
        EXPECT_EQ(v.error, c.error) << c.name;
        EXPECT_EQ(v.sector, 3u) << c.name;
        EXPECT_EQ(counts.checksumErrors + counts.lbaErrors + counts.timeStampErrors, 1u) << c.name;
        // The failure line takes the sector's own bytes, so the time case can print what was read
        // back.
        EXPECT_EQ(StampFailureLine(v, 0x1A00, kTime, t.data.data() + 3 * c.sectorSize), c.line) << c.name;
    }
}

TEST(StampChecker, UncheckedPlacesAndSwitchesPass) {
    Stamped t(512, 2, 7);
    // Bytes 8 to 11 hold the tag, and flipping one must not fail any check.
    t.data[8] ^= 0xFF;   // the tag is never checked
    StampCounts counts;
    EXPECT_FALSE(CheckSectors(t.data.data(), 1024, 512, 7, Checks(0, 1, 1), counts).Failed());
    // The time check needs the address check and a replay.
    t.data[13] ^= 0xFF;
    // Byte 13 is in the time field. With the address check off, or with the replay flag off, the
    // time check is skipped.
    EXPECT_FALSE(CheckSectors(t.data.data(), 1024, 512, 7, Checks(0, 0, 1), counts).Failed());
    EXPECT_FALSE(CheckSectors(t.data.data(), 1024, 512, 7, StampChecks::FromSwitches(0, 1, 1, 0, false, kTime), counts).Failed());
    // A trailing part shorter than a sector, and a transfer shorter than one, are not checked.
    std::vector<uint8_t> zeros(6144, 0);
    // 6144 bytes of 4096-byte sectors give one full sector at LBA 0. Zeros pass both checks there,
    // and the 2048-byte tail is never examined.
    EXPECT_EQ(CheckSectors(zeros.data(), 4096 + 2048, 4096, 0, Checks(1, 1, 0), counts).error, StampError::None);
    // 4000 bytes are less than one sector, so nothing is checked, even though LBA 9 would fail the
    // address check.
    EXPECT_EQ(CheckSectors(zeros.data() + 8, 4000, 4096, 9, Checks(1, 1, 0), counts).error, StampError::None);
    EXPECT_EQ(counts.checksumErrors + counts.lbaErrors + counts.timeStampErrors, 0u);
}

// 512 zero bytes at LBA 0 pass, while 2048 bytes from LBA 5 fail at once on the first sector,
// whose stored LBA reads 0.
TEST(StampChecker, AnAllZeroSectorIsCaughtByTheAddressCheckAboveLbaZero) {
    // Zeros carry a valid checksum (0) and, at LBA 0 alone, a valid address.
    std::vector<uint8_t> zeros(2048, 0);
    StampCounts counts;
    EXPECT_FALSE(CheckSectors(zeros.data(), 512, 512, 0, Checks(1, 1, 0), counts).Failed());
    const StampVerdict v = CheckSectors(zeros.data(), 2048, 512, 5, Checks(1, 1, 0), counts);
    EXPECT_EQ(v.error, StampError::Lba);
    EXPECT_EQ(v.lba, 5u);
    EXPECT_EQ(StampFailureLine(v, 5, nullptr, zeros.data()), "Check Lba Error - Lba = 0x5 (Start Lba = 0x5)");
    // A failed LBA check maps to row 73; the end-of-test case below returns the same row.
    EXPECT_EQ(StampErrorRow(v.error), 73);
}

TEST(StampChecker, ContinueOnErrorCountsEverySectorAndCheck) {
    Stamped t(512, 8, 0x100);
    // Flipping bit 0 of byte 7 changes the low LBA byte. Both the address check and the checksum
    // then fail in all eight sectors, while the time stays intact.
    for (uint32_t s = 0; s < 8; ++s) t.data[s * 512 + 7] ^= 0x01;   // wrong LBA, so wrong checksum too
    StampCounts counts;
    // With goOn every sector runs every enabled check: 8 checksum and 8 LBA failures. The verdict
    // keeps the first failure, which is the checksum of sector 0.
    const StampVerdict v = CheckSectors(t.data.data(), 4096, 512, 0x100, Checks(1, 1, 1, true), counts);
    EXPECT_EQ(v.error, StampError::Checksum) << "the first failure is still reported";
    EXPECT_EQ(v.sector, 0u);
    EXPECT_EQ(counts.checksumErrors, 8u);
    EXPECT_EQ(counts.lbaErrors, 8u);
    EXPECT_EQ(counts.timeStampErrors, 0u);

    // Without it the first failing check ends the scan: the LBA of that sector is not checked.
    StampCounts once;
    // Without goOn the checksum failure of sector 0 stops the scan, so its LBA is not checked and
    // nothing after it either.
    CheckSectors(t.data.data(), 4096, 512, 0x100, Checks(1, 1, 1), once);
    EXPECT_EQ(once.checksumErrors, 1u);
    EXPECT_EQ(once.lbaErrors, 0u);
}

TEST(StampChecker, FailuresDeepInALongTransferAreFoundAndCounted) {
    for (uint32_t s : {512u, 4096u}) {
        // 256 KiB is 512 sectors of 512 or 64 of 4096. first is 170 or 21, and second is the last
        // sector, 511 or 63.
        const uint32_t sectors = 256 * 1024 / s;
        Stamped t(s, sectors, 0x5000);
        const uint32_t first = sectors / 3, second = sectors - 1;
        // Byte 300 is fill, so only the checksum fails there.
        t.data[static_cast<size_t>(first) * s + 300] ^= 0x10;    // a fill byte: checksum
        // Byte 6 is part of the LBA, so this sector fails the address check and its checksum.
        t.data[static_cast<size_t>(second) * s + 6] ^= 0x01;     // the address (and so the checksum)
        StampCounts counts;
        // With goOn the counts are 2 checksum failures and 1 LBA failure, and the verdict still
        // names the earlier sector.
        const StampVerdict v = CheckSectors(t.data.data(), 256 * 1024, s, 0x5000, Checks(1, 1, 0, true), counts);
        EXPECT_EQ(v.error, StampError::Checksum) << s;
        EXPECT_EQ(v.sector, first) << s;
        EXPECT_EQ(counts.checksumErrors, 2u) << s;
        EXPECT_EQ(counts.lbaErrors, 1u) << s;
        StampCounts addressOnly;
        // With only the address check the fill change is invisible, so the verdict points at the
        // last sector and its LBA 0x5000 + second.
        const StampVerdict a = CheckSectors(t.data.data(), 256 * 1024, s, 0x5000, Checks(0, 1, 0), addressOnly);
        EXPECT_EQ(a.sector, second) << s;
        EXPECT_EQ(a.lba, 0x5000u + second) << s;
    }
}

TEST(StampChecker, LinesShowTheLow32BitsAndTheirNullForms) {
    // (1 << 32) + 5 prints as 0x5, and its start big - 5 = 1 << 32 prints as 0x0, because only the
    // low 32 bits are shown.
    const uint64_t big = (1ull << 32) + 5;
    EXPECT_EQ(StampFailureLine(StampError::Lba, big, big - 5), "Check Lba Error - Lba = 0x5 (Start Lba = 0x0)");
    // A missing LBA is printed as "null" with no space before the parenthesis, unlike the " ("
    // that follows a number.
    EXPECT_EQ(StampFailureLine(StampError::Checksum, std::nullopt, 0x10), "CheckSum Compare Error - Lba = null(Start Lba = 0x10)");
    EXPECT_EQ(StampFailureLine(StampError::Lba, std::nullopt, std::nullopt), "Check Lba Error - Lba = null(Start Lba = null)");
    EXPECT_EQ(StampFailureLine(StampError::Time, std::nullopt, 0x100, std::nullopt, AnsiString("031")),
              "Check Time Stamp Error - Lba = null , Time[Write - Read] = [null - 031] (Start Lba = 0x100)");
    // An empty write time prints as nothing between "[" and " - ".
    EXPECT_EQ(StampFailureLine(StampError::Time, 0x105, 0x100, AnsiString(""), std::nullopt),
              "Check Time Stamp Error - Lba = 0x105 , Time[Write - Read] = [ - null] (Start Lba = 0x100)");
    // An empty step time passes only a sector whose byte 12 is zero; the read time stops at a zero.
    Stamped t(512, 1, 0);
    // With byte 15 zeroed the read time stops after "031". The empty step time then fails the time
    // check, because byte 12 holds '0' and not zero.
    t.data[15] = 0;
    StampCounts counts;
    const StampVerdict v = CheckSectors(t.data.data(), 512, 512, 0, StampChecks::FromSwitches(0, 1, 1, 0, true, ""), counts);
    ASSERT_EQ(v.error, StampError::Time);
    EXPECT_EQ(StampFailureLine(v, 0, "", t.data.data()),
              "Check Time Stamp Error - Lba = 0x0 , Time[Write - Read] = [ - 031] (Start Lba = 0x0)");
}

// Step 1's time is later in the list than step 0, so with the index the replay of step 0 accepts
// time B in LBAs 2 and 3.
TEST(StampChecker, ASectorRewrittenByALaterStepOfTheReplayIsNotStale) {
    // Step 0 wrote LBAs 0-3 at time A; step 1 rewrote LBAs 2-3 at time B. Replaying step 0 reads B
    // in sectors 2 and 3.
    std::vector<_ACCESS_STEP> steps(2);
    steps[0] = {0, 4 * 512, "0101000000001"};
    steps[1] = {2 * 512, 2 * 512, "0101000000002"};
    std::vector<uint8_t> disk(4 * 512);
    StampSectors(disk.data(), 4 * 512, 512, 0, AllOn(), steps[0].Time);
    StampSectors(disk.data() + 1024, 2 * 512, 512, 2, AllOn(), steps[1].Time);

    // The index is built from the whole step list and the sector size, and a check uses it only
    // when both laterSteps and stepIndex are set.
    const StepTimeIndex index(steps, 512);
    StampChecks checks = StampChecks::FromSwitches(1, 1, 1, 0, true, steps[0].Time);
    StampCounts counts;
    EXPECT_EQ(CheckSectors(disk.data(), 4 * 512, 512, 0, checks, counts).error, StampError::Time) << "without the index";
    checks.laterSteps = &index;
    checks.stepIndex = 0;
    StampCounts none;
    EXPECT_FALSE(CheckSectors(disk.data(), 4 * 512, 512, 0, checks, none).Failed());
    // A later step's time that the sector does not hold, or an earlier step, does not excuse it.
    disk[2 * 512 + 24] = '9';
    StampSectors(disk.data() + 1024, 512, 512, 2, StampLayout::FromSwitches(0, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(CheckSectors(disk.data(), 4 * 512, 512, 0, checks, none).error, StampError::Time);
    // Step 1 is the last step, so no step after it can excuse LBA 2.
    EXPECT_FALSE(index.RewrittenLater(1, 2, reinterpret_cast<const uint8_t*>(steps[1].Time)));
}

// A later step excuses only the sectors it wrote: the sector just before its first and the one
// just past its last hold its time too (written there by no step of this list) and are stale.
TEST(StampChecker, ALaterStepExcusesOnlyTheSectorsItCovers) {
    // Step 0 wrote LBAs 0-5 at time A, step 1 LBAs 2-3 at time B; LBAs 1 and 4 hold B as well.
    std::vector<_ACCESS_STEP> steps(2);
    steps[0] = {0, 6 * 512, "0101000000001"};
    steps[1] = {2 * 512, 2 * 512, "0101000000002"};
    std::vector<uint8_t> disk(6 * 512);
    StampSectors(disk.data(), 6 * 512, 512, 0, AllOn(), steps[0].Time);
    // LBAs 1 to 4 are restamped with time B, although step 1 records only LBAs 2 and 3.
    StampSectors(disk.data() + 512, 4 * 512, 512, 1, AllOn(), steps[1].Time);
    const StepTimeIndex index(steps, 512);
    const auto* later = reinterpret_cast<const uint8_t*>(steps[1].Time);
    // Only the LBAs inside step 1's byte range (1024 to 2047) are excused: 2 and 3 yes, 1 and 4
    // no.
    const std::pair<uint64_t, bool> cases[] = {{1, false}, {2, true}, {3, true}, {4, false}};
    for (const auto& [lba, excused] : cases)
        EXPECT_EQ(index.RewrittenLater(0, lba, later), excused) << "LBA " << lba;

    StampChecks checks = StampChecks::FromSwitches(1, 1, 1, 0, true, steps[0].Time);
    checks.laterSteps = &index;
    checks.stepIndex = 0;
    StampCounts counts;
    // The replay of step 0 from its start stops one sector before step 1; from LBA 2, one past it.
    const StampVerdict before = CheckSectors(disk.data(), 6 * 512, 512, 0, checks, counts);
    EXPECT_EQ(before.error, StampError::Time);
    EXPECT_EQ(before.lba, 1u);
    // Starting the check at LBA 2 skips LBA 1, so the first stale sector is LBA 4, just past step
    // 1.
    const StampVerdict past = CheckSectors(disk.data() + 2 * 512, 4 * 512, 512, 2, checks, counts);
    EXPECT_EQ(past.error, StampError::Time);
    EXPECT_EQ(past.lba, 4u);
}

TEST(StampChecker, TheEndOfATestOnAFailedCheck) {
    // The scoped clock gives HiTimer a simulated time source for the duration of this test.
    sim::ScopedVirtualClock clock;
    DiskDevice device("");
    device.AbortFlag = 1;
    HiTimer testTimer;
    testTimer.Start(true);
    std::vector<uint8_t> zeros(1024, 0);
    StampCounts counts;
    // The zero buffer at 0x40 fails the LBA check at its first sector; the checksum of zeros is 0
    // and passes.
    const StampVerdict v = CheckSectors(zeros.data(), 1024, 512, 0x40, Checks(1, 1, 0), counts);
    MessageList messages;
    // EndOnStampFailure returns the row of the verdict, writes exactly one red line for it, clears
    // the pending cancel and stops the test timer.
    EXPECT_EQ(EndOnStampFailure(device, messages, v, 0x40, zeros.data(), 512, nullptr, testTimer, false, nullptr, 1024), 73);
    EXPECT_EQ(device.AbortFlag, 0) << "a cancel that came meanwhile is dropped";
    EXPECT_FALSE(testTimer.Running());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Check Lba Error - Lba = 0x40 (Start Lba = 0x40)");
    EXPECT_EQ(messages[0].Colour, ReplyRed);
}

}  // namespace
