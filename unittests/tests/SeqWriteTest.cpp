// The sequential write test on the simulated drive: the stamped sweeps with their read-backs, the
// extents they record, the range they keep to, and the endings a fault leads to.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineFixture.h"
#include "tests/SectorStamp.h"

namespace engine_test {
namespace {

constexpr uint64_t kStart = 0x100;

sim::AtaDrive& Drive0() { return sim::TheMachine().FindDisk(0)->Drive(); }

// The sectors of every data-out command the drive received, as [first, last] LBA pairs.
std::vector<std::pair<uint64_t, uint64_t>> WrittenExtents() {
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    for (const sim::CommandLogEntry& e : Drive0().CommandLog()) {
        if (e.dir != sim::DataDir::Out) continue;
        uint64_t lba = e.current.lbaLow | (uint64_t{e.current.lbaMid} << 8) | (uint64_t{e.current.lbaHigh} << 16);
        uint64_t count = e.current.count;
        if (e.is48) {
            lba |= (uint64_t{e.previous.lbaLow} << 24) | (uint64_t{e.previous.lbaMid} << 32) |
                   (uint64_t{e.previous.lbaHigh} << 40);
            count |= uint64_t{e.previous.count} << 8;
            if (count == 0) count = 65536;
        } else {
            lba |= uint64_t{e.current.device & 0x0Fu} << 24;
            if (count == 0) count = 256;
        }
        extents.push_back({lba, lba + count - 1});
    }
    return extents;
}

class SeqWriteTest : public EngineTest {
protected:
    SeqWriteTest() {
        params_.testKind = TestKind::SeqWrite;
        params_.startLba = kStart;
        params_.endLba = kStart + 9;        // 10 sectors
        params_.transferSectors = 4;        // 2048 bytes: two whole transfers and 1024 bytes
        params_.passCount = 1;
        params_.lbaStampOn = params_.tagOn = params_.timeStampOn = params_.checksumOn = 1;
        params_.tagValue = 0x12345678;
        params_.recordSteps = 1;
        params_.fillRandomWords = 1;
        params_.accumulateTotals = 1;
    }
    // Sentinels just outside the range, to be found unchanged.
    void PlaceSentinels() {
        std::vector<uint8_t> sentinel(512, 0x5A);
        Drive0().WriteSectors(params_.startLba - 1, 1, sentinel.data());
        Drive0().WriteSectors(static_cast<uint64_t>(params_.endLba) + 1, 1, sentinel.data());
        Drive0().ClearCommandLog();
    }
    void ExpectNothingWrittenOutside() {
        std::vector<uint8_t> sector(512);
        for (uint64_t lba : {uint64_t(params_.startLba) - 1, uint64_t(params_.endLba) + 1}) {
            Drive0().ReadSectors(lba, 1, sector.data());
            EXPECT_EQ(sector, std::vector<uint8_t>(512, 0x5A)) << "sentinel at LBA " << lba;
        }
        const auto extents = WrittenExtents();
        EXPECT_FALSE(extents.empty()) << "the drive saw the writes";
        for (const auto& [first, last] : extents) {
            EXPECT_GE(first, uint64_t(params_.startLba));
            EXPECT_LE(last, uint64_t(params_.endLba));
        }
    }
    uint8_t Run() { return CommandRunner::SeqWrite(*device_, drive_, params_, reply_); }
    std::vector<std::string> Lines() { return Texts(reply_.messages); }

    PARAM_LIST params_;
};

// ---- the main path ----

TEST_F(SeqWriteTest, AStampedRangeIsWrittenReadBackAndKeptWithinItsBounds) {
    PlaceSentinels();
    ASSERT_EQ(Run(), ResultRow::ExecutionPass) << ::testing::PrintToString(Lines());
    ExpectNothingWrittenOutside();

    // Two whole transfers and the last 1024 bytes at start + 4096; the last extent ends at the
    // range's end.
    ASSERT_EQ(reply_.seqSteps.size(), 3u);
    const uint64_t base = kStart * 512;
    EXPECT_EQ(reply_.seqSteps[0].Offset, base);
    EXPECT_EQ(reply_.seqSteps[1].Offset, base + 2048);
    EXPECT_EQ(reply_.seqSteps[2].Offset, base + 4096);
    EXPECT_EQ(reply_.seqSteps[0].Length, 2048u);
    EXPECT_EQ(reply_.seqSteps[2].Length, 1024u);
    EXPECT_EQ(reply_.seqSteps[2].Offset + reply_.seqSteps[2].Length, (kStart + 10) * 512);
    EXPECT_EQ(reply_.lastWriteOffset, base + 4096);
    EXPECT_EQ(reply_.lastWriteLength, 1024u);
    EXPECT_EQ(reply_.progressPercent, 100.0);

    // Every sector carries its stamp: LBA and tag most significant byte first, its command's time,
    // and the checksum.
    std::vector<uint8_t> medium(10 * 512);
    Drive0().ReadSectors(kStart, 10, medium.data());
    for (uint32_t i = 0; i < 10; ++i) {
        const uint8_t* s = &medium[i * 512];
        const uint64_t lba = kStart + i;
        const uint8_t lbaBytes[8] = {0, 0, 0, 0, 0, 0, uint8_t(lba >> 8), uint8_t(lba)};
        EXPECT_EQ(std::memcmp(s, lbaBytes, 8), 0) << i;
        const uint8_t tag[4] = {0x12, 0x34, 0x56, 0x78};
        EXPECT_EQ(std::memcmp(s + 8, tag, 4), 0) << i;
        EXPECT_EQ(std::memcmp(s + 12, reply_.seqSteps[i / 4].Time, 13), 0) << i;
        EXPECT_EQ(s[25], 0) << i;
    }
    StampCounts counts;
    EXPECT_FALSE(CheckSectors(medium.data(), 10 * 512, 512, kStart, StampChecks::FromSwitches(1, 1, 0, 0, false, nullptr),
                              counts)
                     .Failed());

    // Zero counters, the figures handed over.
    const TEST_WRITE_TOTALS& totals = reply_.totals.seqWrite;
    EXPECT_EQ(totals.bytes, 10u * 512);
    EXPECT_EQ(totals.failedCommands, 0u);
    const std::vector<std::string> lines = Lines();
    for (const char* label : {"Total Write Commands", "Total Compare Failed"}) {
        bool found = false;
        for (const std::string& line : lines) found = found || line.find(label) != std::string::npos;
        EXPECT_TRUE(found) << label;
    }
}

}  // namespace
}  // namespace engine_test
