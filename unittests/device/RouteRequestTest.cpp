// The exact request bytes of every pass-through route for one 28-bit command (IDENTIFY DEVICE)
// and one 48-bit command (READ DMA EXT), captured by the request recorder and held against bytes
// written from the request layouts field by field.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "RouteFixture.h"

#include "platform/win32/win32_testing.h"

namespace route_test {
namespace {

// Expected request bytes, written field by field (little-endian) over zeros.
class Golden {
public:
    // Every byte starts at zero, so any field a case does not write is expected to be zero. The
    // U8, U16/U32/U64, Text, TaskFile and Preset writers use at(), so a field placed past the end
    // throws instead of writing out of range.
    explicit Golden(size_t size) : b_(size, 0) {}
    Golden& U8(size_t at, uint8_t v) {
        b_.at(at) = v;
        return *this;
    }
    Golden& U16(size_t at, uint16_t v) { return Le(at, v, 2); }
    Golden& U32(size_t at, uint32_t v) { return Le(at, v, 4); }
    Golden& U64(size_t at, uint64_t v) { return Le(at, v, 8); }
    Golden& Text(size_t at, const char* text) {
        // Only the characters before the terminator are copied, so "CMD_IDE " fills exactly eight
        // bytes.
        for (size_t i = 0; text[i]; ++i) b_.at(at + i) = static_cast<uint8_t>(text[i]);
        return *this;
    }
    Golden& TaskFile(size_t at, const IDEREGS& t) {
        // Copies the eight bytes of an IDEREGS block as they lie in memory.
        std::memcpy(&b_.at(at), &t, 8);
        return *this;
    }
    // The data-in preset: CFh in the first four data bytes.
    Golden& Preset(size_t at) {
        for (size_t i = 0; i < 4; ++i) b_.at(at + i) = 0xCF;
        return *this;
    }
    Golden& Raw(size_t at, const std::vector<uint8_t>& bytes) {
        // Copies the whole vector starting at offset `at`.
        std::copy(bytes.begin(), bytes.end(), b_.begin() + static_cast<long>(at));
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return b_; }

private:
    // Writes the n low-order bytes of v, least significant first. For example, U16(2, 0x1A) stores
    // 1A 00.
    Golden& Le(size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    std::vector<uint8_t> b_;
};

// The SAT command blocks of the two commands, from the ATA PASS-THROUGH table.
const std::vector<uint8_t> kIdentifyCdb = {0xA1, 4 << 1, 0x0E, 0x00, 0x01 /* 512 bytes: one block */, 0x00,
                                           0x00, 0x00,   0xA0, 0xEC, 0x00, 0x00};
// The low bit of the second byte, set beside protocol 6, marks the 16-byte 48-bit form. Bytes 5
// and 6 give a count of 8 sectors, which is 4096 bytes.
const std::vector<uint8_t> kReadDmaExtCdb = {0x85, (6 << 1) | 1, 0x0E, 0x00, 0x00, 0x00, 0x08, 0x23,
                                             0x89, 0x01,         0x67, 0x00, 0x45, 0x40, 0x25, 0x00};

// One recorded pass-through: the control code, the input bytes passed with it, and the value Run
// returned.
struct Shot {
    DWORD code;
    std::vector<uint8_t> input;
    uint8_t result;
};

class RouteRequest : public RouteTest {
protected:
    // The recorder is created after Use, so only the calls made inside Run are taken.
    Shot Capture(R r, const Cmd& c) {
        Use(r);
        win32::testing::ScopedIoctlRecorder recorder;
        MessageList replies;
        const uint8_t result = Run(r, c, replies);
        const auto calls = recorder.Take();
        EXPECT_EQ(calls.size(), 1u) << Name(r);
        // With no call recorded, it returns code 0 and empty input rather than reading back() of
        // an empty list.
        if (calls.empty()) return {0, {}, result};
        return {calls.back().code, calls.back().input, result};
    }

    // The expected request of route form `r` for `c` (bytes taken from the object where the
    // request carries an address).
    std::vector<uint8_t> Expected(R r, const Cmd& c) {
        // Direction 1 is data-in. It picks the in flags below.
        const bool in = c.direction == 1;
        const bool is48 = c.is48 == 1;
        // The DMA flag is set only for opcodes 25h (READ DMA EXT) and C8h.
        const bool dma = c.current.bCommandReg == 0x25 || c.current.bCommandReg == 0xC8;
        const std::vector<uint8_t>& cdb = is48 ? kReadDmaExtCdb : kIdentifyCdb;
        const SCSI_ADDRESS a = Address();
        switch (r) {
        case R::Ide:
            // A 12-byte header (task file, then the length at 8) comes before the data area. A
            // 512-byte transfer gives 524 bytes.
            return Golden(12 + c.length).TaskFile(0, c.current).U32(8, c.length).Preset(12).Bytes();
        case R::Ata:
        case R::AtaDev:
            // The data follows the 44-byte header offset written at 20. For READ DMA EXT the flags
            // are 02h | 08h | 10h = 1Ah, and the size is 44 + 4096 = 4140.
            return Golden(44 + c.length)
                .U16(0, 40)
                .U16(2, static_cast<uint16_t>((in ? 0x02 : 0x04) | (is48 ? 0x08 : 0) | (dma ? 0x10 : 0)))
                .U32(8, c.length)
                .U32(12, static_cast<uint32_t>(c.timeout))
                .U32(20, 44)
                .TaskFile(24, c.previous)
                .TaskFile(32, c.current)
                .Preset(44)
                .Bytes();
        // The flags add 01h to the in/out bit. For IDENTIFY (in, 28-bit, not DMA) they come to
        // 03h. No data is embedded: the address is the caller's buffer_ for Direct and the
        // device's RBuf for DirectDev.
        case R::Direct:
        case R::DirectDev:
            // 64-bit shape: the data pointer at 24, the task files at 32 and 40.
            return Golden(48)
                .U16(0, 48)
                .U16(2, static_cast<uint16_t>((in ? 0x03 : 0x05) | (is48 ? 0x08 : 0) | (dma ? 0x10 : 0)))
                .U32(8, c.length)
                .U32(12, static_cast<uint32_t>(c.timeout))
                .U64(24, reinterpret_cast<uintptr_t>(r == R::Direct ? buffer_.data() : device_->RBuf))
                .TaskFile(32, c.previous)
                .TaskFile(40, c.current)
                .Bytes();
        case R::Scsi:
            // The size is fixed whatever c.length is. It is 112 bytes up to the data offset plus
            // 16384 bytes of data area. The sense offset is 48, the block length is at 6 and the
            // sense length at 7. The 1 at byte 8 is the data-in mark, which fits both commands
            // here since both read.
            return Golden(16496)
                .U16(0, 44)
                .U8(6, static_cast<uint8_t>(cdb.size()))
                .U8(7, 64)
                .U8(8, 1)
                .U32(12, c.length)
                .U32(16, static_cast<uint32_t>(c.timeout))
                .U32(20, 112)
                .U32(24, 48)
                .Raw(28, cdb)
                .Preset(112)
                .Bytes();
        // No data is embedded here: the request holds only the address of the device's RBuf.
        case R::ScsiDirect:
            // 64-bit shape: the data pointer at 24, the sense offset at 32, the block at 36,
            // the sense area right after the 56-byte header.
            return Golden(56 + 64)
                .U16(0, 56)
                .U8(6, static_cast<uint8_t>(cdb.size()))
                .U8(7, 64)
                .U8(8, 1)
                .U32(12, c.length)
                .U32(16, static_cast<uint32_t>(c.timeout))
                .U64(24, reinterpret_cast<uintptr_t>(device_->RBuf))
                .U32(32, 56)
                .Raw(36, cdb)
                .Bytes();
        // The length at 24 counts everything after the 28-byte header: 72 + length − 28 = 44 +
        // length.
        case R::CmdIde:
        case R::CmdIdeDev: {
            const uint8_t* cur = reinterpret_cast<const uint8_t*>(&c.current);
            const uint8_t* prev = reinterpret_cast<const uint8_t*>(&c.previous);
            // Seven current-register bytes go at 44. Five previous-register bytes follow at 51 in
            // the order 2, 3, 4, 0, 1. The data preset starts at 72. The flags are 02h in or 01h
            // out, plus 04h for 48-bit.
            return Golden(72 + c.length)
                .U32(0, 28)
                .Text(4, "CMD_IDE ")
                .U32(12, static_cast<uint32_t>(c.timeout))
                .U32(16, 0x4202C)
                .U32(24, 44 + c.length)
                .U16(28, 44)
                .U16(30, static_cast<uint16_t>((in ? 0x02 : 0x01) | (is48 ? 0x04 : 0)))
                .U8(32, a.PathId)
                .U8(33, a.TargetId)
                .U8(34, a.Lun)
                .U32(36, c.length)
                .U32(40, 44)
                .Raw(44, std::vector<uint8_t>(cur, cur + 7))
                .Raw(51, {prev[2], prev[3], prev[4], prev[0], prev[1]})
                .Preset(72)
                .Bytes();
        }
        // As with CMD_IDE, the length at 24 counts the bytes after the 28-byte header: 188 +
        // length − 28 = 160 + length.
        case R::Lsi:
            // The timeout is written twice: as 32 bits at 12 and cut to 16 bits at 46. The sense
            // address is computed from TempBuf at the time of the call.
            return Golden(188 + c.length)
                .U32(0, 28)
                .Text(4, "LSILOGIC")
                .U32(12, static_cast<uint32_t>(c.timeout))
                .U32(24, 160 + c.length)
                .U8(28, 4)
                .U8(29, 32)
                .U8(32, a.PortNumber)
                .U8(33, a.Lun)
                .U8(34, static_cast<uint8_t>(cdb.size()))
                .U8(44, 0x10)
                .U16(46, static_cast<uint16_t>(c.timeout))
                .U32(48, c.length)
                .U64(52, reinterpret_cast<uintptr_t>(device_->TempBuf + 156))   // the request's own sense area
                .Raw(60, cdb)
                .Preset(188)
                .Bytes();
        }
        // A route not listed above gets an empty expectation.
        return {};
    }
};

// Every route not named, here CmdIde, CmdIdeDev and Lsi, goes through the miniport code.
constexpr DWORD CodeOf(R r) {
    switch (r) {
    case R::Ide: return IOCTL_IDE_PASS_THROUGH;
    case R::Ata:
    case R::AtaDev: return IOCTL_ATA_PASS_THROUGH;
    case R::Direct:
    case R::DirectDev: return IOCTL_ATA_PASS_THROUGH_DIRECT;
    case R::Scsi: return IOCTL_SCSI_PASS_THROUGH;
    case R::ScsiDirect: return IOCTL_SCSI_PASS_THROUGH_DIRECT;
    default: return IOCTL_SCSI_MINIPORT;
    }
}

// Prints the first differing byte.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // A size mismatch is reported before any byte, since indexing past the shorter vector would
    // not be valid.
    if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " != " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "byte %zu: %02x != %02x", i, a[i], b[i]);
            return text;
        }
    }
    // It returns empty when the vectors match. The text is shown only when the comparison fails.
    return "";
}

TEST_F(RouteRequest, Identify28BitOnEveryRoute) {
    for (R r : kAllRoutes) {
        const Shot shot = Capture(r, Identify());
        EXPECT_EQ(shot.code, CodeOf(r)) << Name(r);
        // Run returns 1 on success.
        EXPECT_EQ(shot.result, 1) << Name(r);
        const std::vector<uint8_t> expected = Expected(r, Identify());
        EXPECT_TRUE(shot.input == expected) << Name(r) << ": " << FirstDifference(shot.input, expected);
    }
}

TEST_F(RouteRequest, ReadDmaExt48BitOnEveryRouteButIde) {
    for (R r : kAllRoutes) {
        // The IDE request carries a single task file (see Expected), so the 48-bit command is not
        // tried there.
        if (r == R::Ide) continue;
        const Shot shot = Capture(r, ReadDmaExt());
        EXPECT_EQ(shot.code, CodeOf(r)) << Name(r);
        EXPECT_EQ(shot.result, 1) << Name(r);
        const std::vector<uint8_t> expected = Expected(r, ReadDmaExt());
        EXPECT_TRUE(shot.input == expected) << Name(r) << ": " << FirstDifference(shot.input, expected);
    }
}

TEST_F(RouteRequest, EveryRouteDeliversTheCommandToTheDrive) {
    // The drive sees the command the request carries: its registers, 48-bit mark and length.
    for (R r : kAllRoutes) {
        if (r == R::Ide) continue;
        Use(r);
        MessageList replies;
        // Running outside Capture leaves no recorder, so the route's request reaches the simulated
        // drive.
        ASSERT_EQ(Run(r, ReadDmaExt(), replies), 1) << Name(r);
        const auto log = Ata().CommandLog();
        ASSERT_EQ(log.size(), 1u) << Name(r);
        EXPECT_EQ(log[0].current.command, 0x25) << Name(r);
        // The expected values follow the command block: 89h is its byte 8, while 23h and 01h are
        // bytes 7 and 9, which go to the previous registers.
        EXPECT_EQ(log[0].current.lbaLow, 0x89) << Name(r);
        EXPECT_EQ(log[0].previous.lbaLow, 0x23) << Name(r);
        EXPECT_EQ(log[0].previous.lbaMid, 0x01) << Name(r);
        EXPECT_TRUE(log[0].is48) << Name(r);
        // A count of 8 sectors × 512 bytes gives 4096.
        EXPECT_EQ(log[0].dataBytes, 4096u) << Name(r);
    }
}

TEST_F(RouteRequest, DataOutCarriesTheBytesAndTheDriveStoresThem) {
    // WRITE DMA of two sectors through every route that carries data out; the write buffer
    // (or the caller's buffer) is filled with one random sector repeated first.
    for (R r : kAllRoutes) {
        if (r == R::Ide) continue;
        Use(r);
        MessageList replies;
        // WriteDma(100, 2) writes two 512-byte sectors at LBA 100. The length of the reply list is
        // printed only to help diagnose a failure.
        ASSERT_EQ(Run(r, WriteDma(100, 2), replies, nullptr, nullptr, 0, 1), 1) << Name(r) << Texts(replies).size();
        // Routes that use the caller's buffer send from buffer_. The others send from the device's
        // WBuf.
        const uint8_t* sent = CallerBuffer(r) ? buffer_.data() : device_->WBuf;
        std::vector<uint8_t> stored(1024);
        Ata().ReadSectors(100, 2, stored.data());
        // The three-argument equal reads 1024 bytes from `sent`.
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), sent)) << Name(r);
        // The second stored sector must repeat the first, matching how the buffer was filled.
        EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 512, stored.begin() + 512)) << Name(r);
        // This guards against an all-zero store, which would otherwise match a zeroed buffer.
        EXPECT_NE(std::count(stored.begin(), stored.end(), 0), 1024) << Name(r);
    }
}

}  // namespace
}  // namespace route_test
