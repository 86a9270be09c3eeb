// Chunked DMA transfers: the task files of one chunk, the chunking seen in the drive's command
// log, transfers that cross chunk boundaries over each of the three routes, a failing chunk,
// the per-chunk flush, the random-sector fill and the refused ranges.
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"

namespace device_test {
namespace {

using win32::testing::ScopedIoctlRecorder;

// ---- task files ----

TEST(DmaTaskFile, RegistersOfOneChunk) {
    // Each case lists BuildDmaTaskFile's five inputs and the first seven bytes expected in the
    // current and previous task files; the eighth byte of each is expected to be zero.
    struct Case {
        uint32_t count;
        uint8_t large48;
        uint64_t offset;
        uint8_t isRead, fua;
        uint8_t current[7];
        uint8_t previous[7];
    };
    // Worked from the rows: offset 4096 divided by 512 gives LBA 8 in byte 2, with count 8 in byte
    // 1. For offset 0x0FFFFFFF*512 the top LBA nibble F is ORed into the device byte, giving 0x4F.
    // In the 48-bit row the current file holds the count's low byte and LBA bytes BC, 9A, 78, and
    // the previous file holds the count's high byte 08 and LBA bytes 56, 34, 12.
    const Case cases[] = {
        // 28-bit: LBA bits 24-27 in the device byte.
        {0, 0, 0, 1, 0, {0, 0, 0, 0, 0, 0x40, 0xC8}, {}},
        {8, 0, 4096, 1, 0, {0, 8, 8, 0, 0, 0x40, 0xC8}, {}},
        {1, 0, uint64_t{0x0FFFFFFF} * 512, 0, 0, {0, 1, 0xFF, 0xFF, 0xFF, 0x4F, 0xCA}, {}},
        {0x100, 0, 0, 0, 1, {0, 0, 0, 0, 0, 0x40, 0xCA}, {}},   // FUA means nothing to a 28-bit command
        // 48-bit: LBA 0x123456789ABC, count 0x0800.
        {0x0800, 1, uint64_t{0x123456789ABC} * 512, 1, 0,
         {0, 0x00, 0xBC, 0x9A, 0x78, 0x40, 0x25}, {0, 0x08, 0x56, 0x34, 0x12, 0, 0}},
        {0, 1, 512 * 65536, 0, 0, {0, 0, 0, 0, 1, 0x40, 0x35}, {0, 0, 0, 0, 0, 0, 0}},
        {2, 1, 1023, 0, 1, {0, 2, 1, 0, 0, 0x40, 0x3D}, {}},   // offset / 512, truncated
    };
    DiskDevice device("");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " command " << int(c.current[6]));
        // Both files are prefilled with EEh, so each of the eight bytes is shown to be written. A
        // 28-bit command must therefore leave the previous file all zero rather than untouched.
        std::memset(&device.CurrentTaskFile, 0xEE, 8);
        std::memset(&device.PreviousTaskFile, 0xEE, 8);
        device.BuildDmaTaskFile(c.count, c.large48, c.offset, c.isRead, c.fua);
        uint8_t current[8] = {}, previous[8] = {};
        std::memcpy(current, c.current, 7);
        std::memcpy(previous, c.previous, 7);
        EXPECT_EQ(0, std::memcmp(&device.CurrentTaskFile, current, 8));
        EXPECT_EQ(0, std::memcmp(&device.PreviousTaskFile, previous, 8));
    }
}

// ---- transfers ----

enum class Route { CmdIde, AtaBuffered, AtaDirect };

// Gives each route its text for trace messages and for the instantiated test names; PrintTo lets
// gtest print a Route the same way.
const char* RouteName(Route r) {
    switch (r) {
        case Route::CmdIde: return "CmdIde";
        case Route::AtaBuffered: return "AtaBuffered";
        case Route::AtaDirect: return "AtaDirect";
    }
    return "";
}
void PrintTo(Route r, std::ostream* out) { *out << RouteName(r); }

// CmdIde gets a SCSI-bus disk and both ATA routes get a SATA disk. 2^29 sectors puts LBA
// 0x10000000 (2^28), used by the 48-bit cases, inside the drive. Every fault given is attached to
// disk 0.
sim::MachineBuilder DmaMachine(Route route, const std::vector<sim::Fault>& faults = {}) {
    sim::DriveConfig drive;
    drive.sectors = uint64_t{1} << 29;   // beyond the 28-bit range; the store is sparse
    sim::MachineBuilder builder;
    builder.Disk(0, route == Route::CmdIde ? sim::BusType::Scsi : sim::BusType::Sata, drive);
    for (const sim::Fault& f : faults) builder.DiskFault(0, f);
    return builder;
}

class DmaTest : public DeviceTest, public ::testing::WithParamInterface<Route> {
protected:
    // Use must close the open handle before the machine is replaced and reopen afterwards, so the
    // handle always belongs to the current machine.
    void SetUp() override { Use(DmaMachine(GetParam())); }
    void Use(const sim::MachineBuilder& builder) {
        Close();
        UseMachine(builder);
        OpenDrive();
    }
    sim::AtaDrive& Drive() { return Machine().FindDisk(0)->Drive(); }
    // Buffered and IsScsi turn the route into the two flags that ReadDma and WriteDma take;
    // AtaDirect passes 0 for both.
    uint8_t Buffered() const { return GetParam() == Route::AtaBuffered ? 1 : 0; }
    int32_t IsScsi() const { return GetParam() == Route::CmdIde ? 1 : 0; }

    // Read and Write pass the whole vector as the byte count. Callers therefore choose the sector
    // count and the chunking through the vector's size.
    uint8_t Read(std::vector<uint8_t>& data, uint64_t offset, uint8_t large48, int32_t flush = 0,
                 int32_t timeout = 60) {
        return device_->ReadDma(handle_, replies_, prevOut_, curOut_, 0, 0, 0, data.data(), offset,
                                static_cast<uint32_t>(data.size()), Buffered(), large48, timeout, flush, IsScsi(),
                                &address_);
    }
    uint8_t Write(std::vector<uint8_t>& data, uint64_t offset, uint8_t large48, uint8_t fua = 0,
                  int32_t flush = 0, int32_t fillRandomSector = 0) {
        return device_->WriteDma(handle_, replies_, prevOut_, curOut_, 0, 0, 0, data.data(), offset,
                                 static_cast<uint32_t>(data.size()), Buffered(), large48, 60, flush, fua, IsScsi(),
                                 &address_, fillRandomSector);
    }
    // (command, LBA, count register(s)) of every command the drive saw.
    struct Seen {
        int command;
        uint64_t lba;
        uint32_t count;
    };
    // Rebuilds each logged command's LBA and count from its register bytes. A 28-bit command takes
    // LBA bits 24-27 from the device byte's low nibble. A 48-bit command takes LBA bits 24-47 and
    // the count's high byte from the previous file. For example, current BC,9A,78 with previous
    // 56,34,12 gives 0x123456789ABC.
    std::vector<Seen> Commands() {
        std::vector<Seen> seen;
        for (const auto& e : Drive().CommandLog()) {
            uint64_t lba = e.current.lbaLow | uint64_t{e.current.lbaMid} << 8 | uint64_t{e.current.lbaHigh} << 16;
            uint32_t count = e.current.count;
            if (e.is48) {
                lba |= uint64_t{e.previous.lbaLow} << 24 | uint64_t{e.previous.lbaMid} << 32 |
                       uint64_t{e.previous.lbaHigh} << 40;
                count |= uint32_t{e.previous.count} << 8;
            } else {
                lba |= uint64_t{e.current.device & 0x0Fu} << 24;
            }
            seen.push_back(Seen{e.current.command, lba, count});
        }
        return seen;
    }
    // Uses a linear congruential step and keeps bits 16-23 of each state. Distinct seeds give
    // distinct data, so a read that returned an earlier case's bytes would not match.
    static std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
        std::vector<uint8_t> v(bytes);
        uint32_t x = seed;
        for (auto& b : v) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return v;
    }

    std::unique_ptr<DiskDevice> device_ = NewDevice();
    MessageList replies_;
    uint8_t prevOut_[8] = {}, curOut_[8] = {};
    SCSI_ADDRESS address_{sizeof(SCSI_ADDRESS), 0, 0, 0, 0};
};

// 262144 bytes are 512 sectors, sent as two 28-bit chunks of 256. A full 256-sector chunk shows in
// the count register as 0.
TEST_P(DmaTest, ChunksOf256SectorsFor28BitCommands) {
    std::vector<uint8_t> data(262144);
    ASSERT_EQ(Read(data, 0, 0), ResultRow::ExecutionPass);
    const auto seen = Commands();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, 0xC8);
    EXPECT_EQ(seen[0].lba, 0u);
    EXPECT_EQ(seen[0].count, 0u);
    EXPECT_EQ(seen[1].command, 0xC8);
    EXPECT_EQ(seen[1].lba, 256u);
    EXPECT_EQ(seen[1].count, 0u);
}

// 34603008 / 512 = 67584 sectors. That is one full 48-bit chunk (count 0 in both bytes) at LBA 10,
// then 2048 = 0x0800 sectors at LBA 10 + 65536.
TEST_P(DmaTest, ChunksOf65536SectorsFor48BitCommandsAndForcedUnitAccess) {
    std::vector<uint8_t> data(34603008);   // 65,536 + 2,048 sectors
    ASSERT_EQ(Read(data, 512 * 10, 1), ResultRow::ExecutionPass);
    auto seen = Commands();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, 0x25);
    EXPECT_EQ(seen[0].lba, 10u);
    EXPECT_EQ(seen[0].count, 0u);
    EXPECT_EQ(seen[1].command, 0x25);
    EXPECT_EQ(seen[1].lba, 10u + 65536u);
    EXPECT_EQ(seen[1].count, 0x0800u);

    // Forced unit access makes a 28-bit write a 48-bit WRITE DMA FUA EXT in 32 MiB chunks.
    Drive().ClearCommandLog();
    ASSERT_EQ(Write(data, 0, 0, 1), ResultRow::ExecutionPass);
    seen = Commands();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].command, 0x3D);
    EXPECT_EQ(seen[0].count, 0u);
    EXPECT_EQ(seen[1].command, 0x3D);
    EXPECT_EQ(seen[1].lba, 65536u);
    EXPECT_EQ(seen[1].count, 0x0800u);
}

TEST_P(DmaTest, WritesAndReadsBackAcrossChunkBoundaries) {
    struct Case {
        uint8_t large48;
        uint64_t offset;
        size_t bytes;
    };
    // 300 KiB from LBA 8 is 600 sectors: 256, 256, then 88. The second case is one 256-sector
    // chunk ending exactly at LBA 0x0FFFFFFF. 33 MiB is 67584 sectors: 65536, then 2048.
    const Case cases[] = {
        {0, 4096, 300 * 1024},                     // 128 KiB, 128 KiB, 44 KiB
        {0, uint64_t{0x0FFFFF00} * 512, 128 * 1024},  // up to the last 28-bit sector
        {1, uint64_t{0x10000000} * 512, 33 * 1024 * 1024},  // beyond 28 bits, 32 MiB + 1 MiB
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " bytes " << c.bytes);
        std::vector<uint8_t> out = Pattern(c.bytes, seed++);
        ASSERT_EQ(Write(out, c.offset, c.large48), ResultRow::ExecutionPass);
        std::vector<uint8_t> in(c.bytes, 0);
        ASSERT_EQ(Read(in, c.offset, c.large48), ResultRow::ExecutionPass);
        EXPECT_TRUE(in == out);
        // The medium holds the bytes at their place.
        std::vector<uint8_t> medium(c.bytes);
        // Reads the simulated medium directly, without the DMA path. Data that was written and
        // read back consistently but at the wrong LBA would still fail here.
        Drive().ReadSectors(c.offset / 512, static_cast<uint32_t>(c.bytes / 512), medium.data());
        EXPECT_TRUE(medium == out);
    }
}

TEST_P(DmaTest, RandomSectorFillIsWhatTheDriveStores) {
    // 768 zero sectors, which is three 28-bit chunks.
    std::vector<uint8_t> out(3 * 131072, 0);
    // With fillRandomSector set, WriteDma overwrites the caller's buffer. The nonzero check proves
    // the buffer changed, and the medium comparison proves the buffer now holds exactly what was
    // sent.
    ASSERT_EQ(Write(out, 0, 0, 0, 0, 1), ResultRow::ExecutionPass);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](uint8_t b) { return b != 0; }));
    std::vector<uint8_t> medium(out.size());
    Drive().ReadSectors(0, static_cast<uint32_t>(out.size() / 512), medium.data());
    EXPECT_TRUE(medium == out);
    // One sector pattern over each chunk.
    EXPECT_EQ(0, std::memcmp(&out[0], &out[512], 512));
}

// The row of a failed ATA command on each route.
uint8_t AtaErrorRow(Route r) {
    // These are the result rows the tests expect from a failed ATA command on each route.
    switch (r) {
        case Route::CmdIde: return 99;
        case Route::AtaBuffered: return 35;
        case Route::AtaDirect: return 40;
    }
    return 0;
}

// The chunks cover sectors 0-255, 256-511 and 512-767, so a fault at LBA 300 fails the second
// chunk. Its status 0x51 has bit 0 set, which is what the curOut_ check reads.
TEST_P(DmaTest, AFailingChunkStopsTheTransferWithItsRow) {
    sim::Fault unc;
    unc.kind = "ata-error";
    unc.lbaFirst = 300;   // inside the second of three chunks
    unc.lbaLast = 300;
    unc.status = 0x51;
    unc.errorReg = 0x40;
    Use(DmaMachine(GetParam(), {unc}));
    std::vector<uint8_t> out = Pattern(3 * 131072, 7);
    EXPECT_EQ(Write(out, 0, 0), AtaErrorRow(GetParam()));
    const auto seen = Commands();
    ASSERT_EQ(seen.size(), 2u);   // the third chunk is never sent
    EXPECT_EQ(seen[1].lba, 256u);
    // The out areas hold the failed chunk's registers: status with ERR.
    EXPECT_EQ(curOut_[6] & 0x01, 0x01);
    // The first chunk stayed written.
    std::vector<uint8_t> medium(131072);
    // The first 256 sectors on the medium match the pattern, so the failure did not undo the
    // completed chunk.
    Drive().ReadSectors(0, 256, medium.data());
    EXPECT_EQ(0, std::memcmp(medium.data(), out.data(), medium.size()));
}

TEST_P(DmaTest, TheFlushOfEachChunkHasNoRouteOnTheAtaRoutes) {
    // 2*131072+4096 bytes are 520 sectors, in chunks of 256, 256 and 8.
    std::vector<uint8_t> data(2 * 131072 + 4096);
    // flush=1 asks for a flush after each chunk. On the ATA routes the transfer stops with
    // ExecutionFail after the first chunk. On CmdIde all three chunks are sent and it passes.
    const uint8_t result = Read(data, 0, 0, 1);
    if (GetParam() == Route::CmdIde) {
        EXPECT_EQ(result, ResultRow::ExecutionPass);   // the miniport route has no flush
        EXPECT_EQ(Commands().size(), 3u);
    } else {
        EXPECT_EQ(result, ResultRow::ExecutionFail);
        EXPECT_EQ(Commands().size(), 1u);
    }
}

TEST_P(DmaTest, AFailedLastChunkKeepsItsRowWhenAFlushWouldFollow) {
    // The miniport route has no per-chunk flush; there the chunk's row stands all the more.
    sim::Fault unc;
    unc.kind = "ata-error";
    unc.lbaFirst = 2;
    unc.lbaLast = 2;
    Use(DmaMachine(GetParam(), {unc}));
    std::vector<uint8_t> data(4096);   // one partial chunk only
    // The 8-sector chunk contains LBA 2, so it fails. The expected result is the ATA error row,
    // not the ExecutionFail that the flush alone gives.
    EXPECT_EQ(Read(data, 0, 0, 1), AtaErrorRow(GetParam()));
}

TEST_P(DmaTest, RefusedRangesSendNothing) {
    struct Case {
        size_t bytes;
        uint64_t offset;
        uint8_t large48;
        uint8_t result;
    };
    // A length of zero, or one that is not a multiple of 512, is a syntax error. 1024 bytes at
    // 0x0FFFFFFF*512 touch LBA 0x10000000, which is past 28 bits. 2^57 / 512 = 2^48, which is the
    // first LBA past 48 bits.
    const Case cases[] = {
        {0, 0, 0, ResultRow::CommandSyntaxError},
        {1000, 0, 0, ResultRow::CommandSyntaxError},
        {512, uint64_t{0x10000000} * 512, 0, 172},        // first sector beyond 28 bits
        {1024, uint64_t{0x0FFFFFFF} * 512, 0, 172},       // crosses the end of the 28-bit range
        {512, uint64_t{1} << 57, 1, 172},                 // beyond 48 bits
    };
    // Counts every IOCTL issued. The zero count at the end proves that each refusal happens before
    // any request is made.
    ScopedIoctlRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " at " << c.offset);
        replies_.clear();
        // One spare byte keeps data() non-null even in the zero-length case.
        std::vector<uint8_t> data(c.bytes + 1);
        const uint8_t r = device_->ReadDma(handle_, replies_, prevOut_, curOut_, 0, 0, 0, data.data(), c.offset,
                                           static_cast<uint32_t>(c.bytes), Buffered(), c.large48, 60, 0, IsScsi(),
                                           &address_);
        EXPECT_EQ(r, c.result);
        ASSERT_EQ(replies_.size(), 1u);
        EXPECT_EQ(replies_[0].Colour, ReplyRed);
        // Pos is 1-based, so 1 means the line starts with this text.
        EXPECT_EQ(replies_[0].Text.Pos("ReadDma Parameter Error"), 1);
    }
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_TRUE(Commands().empty());
}

TEST_P(DmaTest, ATimeoutBelowOneMeansSixtySeconds) {
    ScopedIoctlRecorder recorder;
    std::vector<uint8_t> data(512);
    // Passes a timeout of 0 and checks the value actually written into the recorded request.
    ASSERT_EQ(Read(data, 0, 0, 0, 0), ResultRow::ExecutionPass);
    const auto r = recorder.Last();
    uint32_t timeout = 0;
    std::memcpy(&timeout, &r.input[12], 4);   // the timeout field of all three requests
    EXPECT_EQ(timeout, 60u);
}

// Runs every DmaTest once per route, with the route's name in the test name.
INSTANTIATE_TEST_SUITE_P(Routes, DmaTest, ::testing::Values(Route::CmdIde, Route::AtaBuffered, Route::AtaDirect),
                         [](const ::testing::TestParamInfo<Route>& info) { return RouteName(info.param); });

}  // namespace
}  // namespace device_test
