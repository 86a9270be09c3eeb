// DiskDevice construction, the grow-only buffers, the generator, the fill patterns, the word
// checksum and the free buffer routines.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "support/DeviceFixture.h"
#include "support/FailingAllocation.h"

namespace device_test {
namespace {

// Every buffer built by construction has this capacity, 256 KiB. The tests ask for k256K + 1,
// k256K + 44 or k256K * 2 to go past it by the smallest or a clear margin, which forces a
// reallocation.
constexpr uint32_t k256K = 262144;

// WBuf, WBufLen and WBufSize always describe the current slot.
void ExpectWriteBufferIsCurrentSlot(const DiskDevice& d) {
    // The slot is picked by CurSlot. Each resize, and each failed allocation, must keep the three
    // write-buffer fields equal to that slot's fields, and that includes the empty case of nullptr
    // with 0 and 0.
    const _BUFFER_SLOT& slot = d.Slots[d.CurSlot];
    EXPECT_EQ(d.WBuf, slot.Data);
    EXPECT_EQ(d.WBufLen, slot.Length);
    EXPECT_EQ(d.WBufSize, slot.Size);
}

// Each test gets a new device from the fixture's NewDevice. The construction-default checks below
// depend on nothing having touched it first.
class BuffersTest : public DeviceTest {
protected:
    // This runs as a member initializer, so each test fixture instance builds its own device
    // before the test body runs.
    std::unique_ptr<DiskDevice> d_ = NewDevice();
};

TEST_F(BuffersTest, ConstructionLeavesEveryBufferAt256KiB) {
    EXPECT_NE(d_->RBuf, nullptr);
    EXPECT_NE(d_->RBuf2, nullptr);
    EXPECT_EQ(d_->RBufLen, k256K);
    EXPECT_EQ(d_->RBufSize, k256K);
    for (const _BUFFER_SLOT& slot : d_->Slots) {
        EXPECT_NE(slot.Data, nullptr);
        EXPECT_EQ(slot.Size, k256K);
        EXPECT_EQ(slot.Length, k256K);
    }
    EXPECT_EQ(d_->CurSlot, 0);
    ExpectWriteBufferIsCurrentSlot(*d_);
    EXPECT_NE(d_->WBufSave, nullptr);
    EXPECT_EQ(d_->WBufSaveSize, k256K);
    EXPECT_EQ(d_->TempBufSize, k256K);
    EXPECT_EQ(d_->TempBufLen, k256K);
    EXPECT_EQ(d_->AbortFlag, 0);
    // These are the literal values construction leaves; the test pins them without giving them a
    // meaning.
    EXPECT_EQ(d_->AbortReason, 2);
    EXPECT_EQ(d_->HistoryOn, 1);
    EXPECT_EQ(d_->NtPortMode, 0);
    EXPECT_EQ(d_->PlatformCode, -1);
    EXPECT_NE(d_->FormatExEntry, nullptr);
    EXPECT_NE(d_->SHFormatDriveEntry, nullptr);
    EXPECT_TRUE(win32::testing::TakeMessageBoxes().empty());
    // The generator is seeded.
    EXPECT_NE(d_->RandState.x | d_->RandState.y | d_->RandState.z | d_->RandState.w, 0u);
}

// When the request fits the capacity, ResizeReadBuffers keeps the pointer and zeroes only RBuf's
// first n bytes. When it does not fit, it replaces both buffers with zeroed ones of exactly n
// bytes.
TEST_F(BuffersTest, ReadBuffersGrowOnlyAndFreshFormsZero) {
    uint8_t* const rbuf = d_->RBuf;
    rbuf[0] = 0xAA;
    rbuf[100] = 0xBB;
    d_->RBuf2[0] = 0xCC;

    // n = 0 keeps the buffers and zeroes nothing.
    EXPECT_TRUE(d_->ResizeReadBuffers(0));
    // RBufSize stays at k256K even though RBufLen drops to 0, so the capacity is never reduced.
    EXPECT_EQ(d_->RBuf, rbuf);
    EXPECT_EQ(d_->RBufLen, 0u);
    EXPECT_EQ(rbuf[0], 0xAA);

    // Within the capacity: the first n bytes of RBuf zeroed, RBuf2 untouched.
    EXPECT_TRUE(d_->ResizeReadBuffers(100));
    EXPECT_EQ(d_->RBuf, rbuf);
    EXPECT_EQ(d_->RBufLen, 100u);
    EXPECT_EQ(d_->RBufSize, k256K);
    EXPECT_EQ(rbuf[0], 0);
    // Index 100 lies one past the zeroed range 0..99, so it keeps 0xBB.
    EXPECT_EQ(rbuf[100], 0xBB);
    EXPECT_EQ(d_->RBuf2[0], 0xCC);

    // Beyond it: both reallocated, zeroed.
    d_->RBuf[5] = 1;
    // One byte over capacity is enough to reallocate, and the new size is exactly n with no
    // rounding up.
    EXPECT_TRUE(d_->ResizeReadBuffers(k256K + 1));
    EXPECT_EQ(d_->RBufLen, k256K + 1);
    EXPECT_EQ(d_->RBufSize, k256K + 1);
    // The 1 written at RBuf[5] just before has gone, so none of the old contents came across.
    EXPECT_FALSE(IsNonZero(d_->RBuf, static_cast<int>(k256K + 1)));
    EXPECT_FALSE(IsNonZero(d_->RBuf2, static_cast<int>(k256K + 1)));
}

TEST_F(BuffersTest, ReallocReadBuffersKeepsOrZeroesByMode) {
    d_->RBuf[0] = 0x11;
    d_->RBuf[k256K - 1] = 0x12;
    d_->RBuf2[0] = 0x21;

    // Mode 0 within the capacity: length only.
    EXPECT_TRUE(d_->ReallocReadBuffers(10, 0));
    // Mode 0 within capacity neither moves nor zeroes anything, so RBuf[0] keeps 0x11.
    EXPECT_EQ(d_->RBufLen, 10u);
    EXPECT_EQ(d_->RBuf[0], 0x11);

    // Mode 0 beyond it: the old capacity's bytes carry over in both buffers.
    EXPECT_TRUE(d_->ReallocReadBuffers(k256K * 2, 0));
    EXPECT_EQ(d_->RBufLen, k256K * 2);
    EXPECT_EQ(d_->RBufSize, k256K * 2);
    // Bytes 0 and k256K - 1 are the first and last of the old capacity, so together they show the
    // whole old range was copied into the grown buffers.
    EXPECT_EQ(d_->RBuf[0], 0x11);
    EXPECT_EQ(d_->RBuf[k256K - 1], 0x12);
    EXPECT_EQ(d_->RBuf2[0], 0x21);

    // Mode 1 within the capacity: the first n bytes of both zeroed.
    EXPECT_TRUE(d_->ReallocReadBuffers(16, 1));
    EXPECT_EQ(d_->RBufLen, 16u);
    EXPECT_EQ(d_->RBuf[0], 0);
    EXPECT_EQ(d_->RBuf2[0], 0);
    // The last byte of the old range survives mode 1 with n = 16, which shows that only bytes
    // 0..15 are zeroed.
    EXPECT_EQ(d_->RBuf[k256K - 1], 0x12);
}

TEST_F(BuffersTest, WriteBufferGrowsWithItsSaveArea) {
    uint8_t* const old = d_->WBuf;
    d_->WBuf[0] = 0x5A;
    d_->WBuf[k256K - 1] = 0xA5;
    d_->WBufSave[0] = 0x77;

    // This fits the capacity, so only the length changes: the pointer stays and WBuf[0] keeps
    // 0x5A.
    EXPECT_TRUE(d_->ResizeWriteBuffer(512));
    EXPECT_EQ(d_->WBuf, old);
    EXPECT_EQ(d_->WBufLen, 512u);
    EXPECT_EQ(d_->WBufSize, k256K);
    EXPECT_EQ(d_->WBuf[0], 0x5A);
    ExpectWriteBufferIsCurrentSlot(*d_);

    // Growing the write buffer grows slot 0, the current slot, and keeps its old bytes. It also
    // grows WBufSave to the same size as a zeroed buffer.
    EXPECT_TRUE(d_->ResizeWriteBuffer(k256K * 2));
    EXPECT_EQ(d_->WBuf, d_->Slots[0].Data);
    EXPECT_EQ(d_->WBuf[0], 0x5A);
    EXPECT_EQ(d_->WBuf[k256K - 1], 0xA5);
    EXPECT_EQ(d_->WBufLen, k256K * 2);
    ExpectWriteBufferIsCurrentSlot(*d_);
    EXPECT_EQ(d_->WBufSaveSize, k256K * 2);
    EXPECT_FALSE(IsNonZero(d_->WBufSave, static_cast<int>(k256K * 2)));
}

// Only indices inside the slot array are accepted, so 5 and -1 are refused without side effects.
// Resizing a slot other than the current one leaves the write-buffer fields and the save area
// unchanged.
TEST_F(BuffersTest, ResizeSlotTouchesOnlyItsSlot) {
    uint8_t* const wbuf = d_->WBuf;
    uint8_t* const slot3 = d_->Slots[3].Data;
    for (int index : {5, -1}) {
        EXPECT_FALSE(d_->ResizeSlot(k256K * 2, index));
    }
    EXPECT_EQ(d_->Slots[3].Data, slot3);

    EXPECT_TRUE(d_->ResizeSlot(k256K * 2, 3));
    EXPECT_EQ(d_->Slots[3].Size, k256K * 2);
    EXPECT_EQ(d_->Slots[3].Length, k256K * 2);
    EXPECT_EQ(d_->WBuf, wbuf);
    EXPECT_EQ(d_->WBufSize, k256K);
    EXPECT_EQ(d_->WBufSaveSize, k256K);
    ExpectWriteBufferIsCurrentSlot(*d_);

    // Slot 0 within its capacity also sets the write-buffer length.
    EXPECT_TRUE(d_->ResizeSlot(4096, 0));
    // Slot 0 is the current slot, so 4096 within its capacity shows up in WBufLen through the
    // mirror.
    EXPECT_EQ(d_->WBufLen, 4096u);
    ExpectWriteBufferIsCurrentSlot(*d_);
}

// ResizeTempBuffer zeroes only the requested length: with n = 64, indices 0..63 are cleared and
// index 64 keeps 9. Growing past capacity gives a buffer of exactly n bytes, all zero.
TEST_F(BuffersTest, TempBufferZeroesTheRequestedLength) {
    d_->TempBuf[0] = 9;
    d_->TempBuf[64] = 9;
    EXPECT_TRUE(d_->ResizeTempBuffer(64));
    EXPECT_EQ(d_->TempBufLen, 64u);
    EXPECT_EQ(d_->TempBuf[0], 0);
    EXPECT_EQ(d_->TempBuf[64], 9);
    EXPECT_TRUE(d_->ResizeTempBuffer(k256K + 44));
    EXPECT_EQ(d_->TempBufSize, k256K + 44);
    EXPECT_FALSE(IsNonZero(d_->TempBuf, static_cast<int>(k256K + 44)));
}

// ---- allocation failures ----

TEST_F(BuffersTest, FailedGrowthLeavesTheBufferEmptyAndAResizeRecovers) {
    // Each row names a resize and which nothrow array allocation inside it fails, counting from 1.
    // It also gives the state the device must be left in: nullptr with its size fields at 0.
    struct Case {
        const char* name;
        int failNth;   // which allocation of the resize fails
        std::function<bool(DiskDevice&, uint32_t)> resize;
        std::function<void(const DiskDevice&)> expectEmpty;
    };
    // Twice the construction capacity, so every resize in the table has to allocate.
    const uint32_t big = k256K * 2;
    const Case cases[] = {
        {"read buffers", 1, [](DiskDevice& d, uint32_t n) { return d.ResizeReadBuffers(n); },
         [](const DiskDevice& d) {
             EXPECT_EQ(d.RBuf, nullptr);
             EXPECT_EQ(d.RBuf2, nullptr);
             EXPECT_EQ(d.RBufLen + d.RBufSize, 0u);
         }},
        {"second read buffer", 2, [](DiskDevice& d, uint32_t n) { return d.ResizeReadBuffers(n); },
         [](const DiskDevice& d) {
             EXPECT_EQ(d.RBuf, nullptr);
             EXPECT_EQ(d.RBuf2, nullptr);
             EXPECT_EQ(d.RBufLen + d.RBufSize, 0u);
         }},
        {"read buffers kept", 1, [](DiskDevice& d, uint32_t n) { return d.ReallocReadBuffers(n, 0); },
         [](const DiskDevice& d) {
             EXPECT_EQ(d.RBuf, nullptr);
             EXPECT_EQ(d.RBuf2, nullptr);
             EXPECT_EQ(d.RBufLen + d.RBufSize, 0u);
         }},
        {"write buffer", 1, [](DiskDevice& d, uint32_t n) { return d.ResizeWriteBuffer(n); },
         [](const DiskDevice& d) {
             EXPECT_EQ(d.WBuf, nullptr);
             EXPECT_EQ(d.WBufLen + d.WBufSize, 0u);
             ExpectWriteBufferIsCurrentSlot(d);
         }},
        {"save area", 2, [](DiskDevice& d, uint32_t n) { return d.ResizeWriteBuffer(n); },
         [](const DiskDevice& d) {
             EXPECT_EQ(d.WBuf, nullptr);
             EXPECT_EQ(d.WBufSave, nullptr);
             EXPECT_EQ(d.WBufSaveSize, 0u);
             ExpectWriteBufferIsCurrentSlot(d);
         }},
        {"slot 2", 1, [](DiskDevice& d, uint32_t n) { return d.ResizeSlot(n, 2); },
         [](const DiskDevice& d) {
             EXPECT_EQ(d.Slots[2].Data, nullptr);
             EXPECT_EQ(d.Slots[2].Size + d.Slots[2].Length, 0u);
             EXPECT_NE(d.WBuf, nullptr);
             ExpectWriteBufferIsCurrentSlot(d);
         }},
        {"transfer area", 1, [](DiskDevice& d, uint32_t n) { return d.ResizeTempBuffer(n); },
         [](const DiskDevice& d) {
             EXPECT_EQ(d.TempBuf, nullptr);
             EXPECT_EQ(d.TempBufLen + d.TempBufSize, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = NewDevice();
        {
            // Failures are armed only inside this scope. The recovery resize below therefore
            // allocates normally, and its request of 1024 is above the capacity of 0 that the
            // failure left.
            ScopedNothrowFailures failures;
            FailNthNothrowArray(c.failNth);
            EXPECT_FALSE(c.resize(*d, big));
        }
        c.expectEmpty(*d);
        // A later resize allocates again.
        EXPECT_TRUE(c.resize(*d, 1024));
    }
}

// Because of the allocation order, failNth 1 and 2 hit the read buffers, 3 to 7 hit slots 0 to 4,
// 8 hits WBufSave and 9 hits TempBuf. So 3 is slot 0 and 5 is slot 2.
TEST_F(BuffersTest, FailedAllocationsAtConstructionShowAsCapacityZero) {
    // Construction allocates in this order: RBuf, RBuf2, slots 0-4, WBufSave, TempBuf.
    struct Case {
        int failNth;
        std::function<void(const DiskDevice&)> expect;
    };
    const Case cases[] = {
        {1, [](const DiskDevice& d) {
             EXPECT_EQ(d.RBuf, nullptr);
             EXPECT_EQ(d.RBufSize + d.RBufLen, 0u);
         }},
        {2, [](const DiskDevice& d) { EXPECT_EQ(d.RBufSize + d.RBufLen, 0u); }},
        {3, [](const DiskDevice& d) {
             // Slot 0 is the current slot, so losing it empties the write-buffer fields, and the
             // save area is also left at size 0.
             EXPECT_EQ(d.WBuf, nullptr);
             EXPECT_EQ(d.WBufSize, 0u);
             EXPECT_EQ(d.WBufSaveSize, 0u);
         }},
        {5, [](const DiskDevice& d) {
             EXPECT_EQ(d.Slots[2].Data, nullptr);
             EXPECT_EQ(d.Slots[2].Size, 0u);
             EXPECT_EQ(d.WBufSize, k256K);
         }},
        {8, [](const DiskDevice& d) {
             // Without a save area the write buffer is given up too.
             EXPECT_EQ(d.WBufSave, nullptr);
             EXPECT_EQ(d.WBufSaveSize, 0u);
             EXPECT_EQ(d.WBuf, nullptr);
             // The failed save area takes slot 0's capacity to 0 along with the write buffer.
             EXPECT_EQ(d.Slots[0].Size, 0u);
         }},
        {9, [](const DiskDevice& d) {
             EXPECT_EQ(d.TempBuf, nullptr);
             EXPECT_EQ(d.TempBufSize + d.TempBufLen, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failNth);
        std::unique_ptr<DiskDevice> d;
        {
            ScopedNothrowFailures failures;
            FailNthNothrowArray(c.failNth);
            // Only construction runs while failures are armed; the expectations below run with
            // normal allocation.
            d = NewDevice();
        }
        c.expect(*d);
        ExpectWriteBufferIsCurrentSlot(*d);
        // The resizing operations meet the capacity of 0 and allocate.
        EXPECT_TRUE(d->ResizeReadBuffers(512));
        EXPECT_TRUE(d->ResizeWriteBuffer(512));
        EXPECT_TRUE(d->ResizeTempBuffer(512));
        EXPECT_NE(d->WBufSave, nullptr);
        ExpectWriteBufferIsCurrentSlot(*d);
    }
}

// ---- generator and fill patterns ----

TEST_F(BuffersTest, NextRandomIsXorshift128) {
    // This fixed state and the four expected words pin the exact output sequence, so any change to
    // the shift and xor steps makes the test fail.
    d_->RandState = _RAND_STATE{123456789u, 362436069u, 521288629u, 88675123u};
    const uint32_t expected[] = {3701687786u, 458299110u, 2500872618u, 3633119408u};
    for (uint32_t e : expected) EXPECT_EQ(d_->NextRandom(), e);
}

// Reseed derives all four state words from one clock reading at millisecond resolution. Two calls
// with no clock movement therefore give the same state, and the four words equal each other.
TEST_F(BuffersTest, ReseedWithinOneMillisecondGivesEqualWords) {
    d_->Reseed();
    const _RAND_STATE first = d_->RandState;
    d_->Reseed();
    EXPECT_EQ(d_->RandState.x, first.x);
    EXPECT_EQ(d_->RandState.w, first.w);
    EXPECT_EQ(first.x, first.y);
    EXPECT_EQ(first.y, first.z);
    EXPECT_EQ(first.z, first.w);

    // Advancing by kCounterFrequency / 1000 ticks is exactly one millisecond, the smallest step
    // that changes the seed.
    clock_->Advance(sim::kCounterFrequency / 1000);   // one millisecond later
    d_->Reseed();
    EXPECT_NE(d_->RandState.x, first.x);
}

TEST_F(BuffersTest, ReseedAtMidnightNeverLeavesAnAllZeroState) {
    // At 00:00:00.000 UTC every draw of the class library's generator is 0.
    clock_->SetUtc(2026, 3, 15, 0, 0, 0, 0);
    // A xorshift state of all zeros stays zero forever, so Reseed has to leave at least one word
    // nonzero.
    d_->Reseed();
    EXPECT_NE(d_->RandState.x | d_->RandState.y | d_->RandState.z | d_->RandState.w, 0u);

    std::vector<uint8_t> data(4096, 0);
    // 4096 bytes of output from the midnight seed must not be all zero, which shows the generator
    // is really running.
    ASSERT_TRUE(d_->FillRandomWords(data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_TRUE(IsNonZero(data.data(), static_cast<int>(data.size())));
}

// FillRandomWords writes 2-byte words and puts the low byte of one draw into both bytes of each.
// For 7 bytes that is 3 words over bytes 0..5.
TEST_F(BuffersTest, FillRandomWordsPutsEachDrawsLowByteInBothBytes) {
    uint8_t data[7];
    std::memset(data, 0xEE, sizeof data);
    ASSERT_TRUE(d_->FillRandomWords(data, 7));

    // The same millisecond gives the same seed: replay the draws on a second device.
    auto replay = NewDevice();
    // The replay works because the simulated clock has not moved, so this device is seeded from
    // the same millisecond.
    replay->Reseed();
    for (int word = 0; word < 3; ++word) {
        const uint8_t low = static_cast<uint8_t>(replay->NextRandom());
        EXPECT_EQ(data[2 * word], low);
        EXPECT_EQ(data[2 * word + 1], low);
    }
    EXPECT_EQ(data[6], 0xEE);   // the odd last byte stays

    // A null buffer returns false before any draw; the unchanged w word shows the generator was
    // not advanced.
    const _RAND_STATE before = d_->RandState;
    EXPECT_FALSE(d_->FillRandomWords(nullptr, 16));
    EXPECT_EQ(d_->RandState.w, before.w);

    // The write-buffer form covers WBufLen.
    ASSERT_TRUE(d_->ResizeWriteBuffer(64));
    std::memset(d_->WBuf, 0, 66);
    EXPECT_TRUE(d_->FillRandomWords());
    EXPECT_TRUE(IsNonZero(d_->WBuf, 64));
    EXPECT_EQ(d_->WBuf[64], 0);
}

// FillRandomSector repeats one 512-byte pattern over whole sectors only. 1000 bytes hold one
// sector, so bytes 512..999 keep 0xEE, and 511 bytes hold none, yet the call still returns true.
TEST_F(BuffersTest, FillRandomSectorRepeatsOnePatternOverWholeSectors) {
    std::vector<uint8_t> data(1000, 0xEE);
    EXPECT_TRUE(d_->FillRandomSector(data.data(), 1000));
    EXPECT_TRUE(IsNonZero(data.data(), 512));
    for (size_t i = 512; i < 1000; ++i) ASSERT_EQ(data[i], 0xEE);

    std::vector<uint8_t> shortData(511, 0xEE);
    EXPECT_TRUE(d_->FillRandomSector(shortData.data(), 511));
    for (uint8_t b : shortData) ASSERT_EQ(b, 0xEE);
    EXPECT_FALSE(d_->FillRandomSector(nullptr, 512));

    // The write-buffer form keeps its pattern in RandomSector.
    ASSERT_TRUE(d_->ResizeWriteBuffer(2048));
    EXPECT_TRUE(d_->FillRandomSector());
    for (int sector = 0; sector < 4; ++sector)
        EXPECT_EQ(std::memcmp(d_->WBuf + sector * 512, d_->RandomSector, 512), 0);
}

// ---- word checksum ----

TEST(WordChecksum, SumsLittleEndianWordsAndIgnoresAnOddByte) {
    // WordSum adds little-endian 16-bit words modulo 65536. Here 0x0201 + 0x0403 = 0x0604, and
    // with length 3 the odd byte is dropped, leaving 0x0201.
    const uint8_t four[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(DiskDevice::WordSum(four, 4), 0x0604);
    EXPECT_EQ(DiskDevice::WordSum(four, 3), 0x0201);
    // 0xFFFF + 0x0002 = 0x10001, which wraps to 0x0001.
    const uint8_t wraps[] = {0xFF, 0xFF, 0x02, 0x00};
    EXPECT_EQ(DiskDevice::WordSum(wraps, 4), 0x0001);
    EXPECT_EQ(DiskDevice::WordSum(four, 0), 0);
}

// AppendChecksum stores the sum of the first n bytes as a little-endian word right after them:
// 0x0604 goes in as 0x04 then 0x06. VerifyChecksum recomputes that sum and compares it with the
// stored word.
TEST(WordChecksum, AppendThenVerifyAndEveryChangedByteIsCaught) {
    uint8_t data[6] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00};
    EXPECT_EQ(DiskDevice::AppendChecksum(data, 4), 1);
    EXPECT_EQ(data[4], 0x04);
    EXPECT_EQ(data[5], 0x06);
    EXPECT_EQ(DiskDevice::VerifyChecksum(data, 4), 1);
    // Flipping 0x10 in any byte, checksum bytes included, changes the sum or the stored word by
    // 0x10 or 0x1000 without wrapping back. So every position, 0 to 5, must fail verification.
    for (int i = 0; i < 6; ++i) {
        uint8_t changed[6];
        std::memcpy(changed, data, 6);
        changed[i] ^= 0x10;
        EXPECT_EQ(DiskDevice::VerifyChecksum(changed, 4), 0) << "byte " << i;
    }
    // No buffer: the exception row, nothing touched.
    EXPECT_EQ(DiskDevice::AppendChecksum(nullptr, 510), 119);
    // Both routines give 119 for a null buffer and touch nothing.
    EXPECT_EQ(DiskDevice::VerifyChecksum(nullptr, 510), 119);
}

// 510 data bytes plus the 2-byte checksum fill exactly one 512-byte sector, and a single flipped
// bit at byte 200 must be caught.
TEST(WordChecksum, SectorRoundTrip) {
    std::vector<uint8_t> sector(512);
    for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i * 37 + 11);
    ASSERT_EQ(DiskDevice::AppendChecksum(sector.data(), 510), 1);
    EXPECT_EQ(DiskDevice::VerifyChecksum(sector.data(), 510), 1);
    sector[200] ^= 1;
    EXPECT_EQ(DiskDevice::VerifyChecksum(sector.data(), 510), 0);
}

// ---- free routines ----

TEST(FreeRoutines, SwapReverseAndNonZero) {
    // SwapBytePairs swaps the two bytes of each pair and leaves an odd last byte where it is, so
    // 0x45 stays fifth.
    uint8_t text[] = {0x41, 0x42, 0x43, 0x44, 0x45};
    SwapBytePairs(text, 5);
    EXPECT_EQ(std::vector<uint8_t>(text, text + 5), (std::vector<uint8_t>{0x42, 0x41, 0x44, 0x43, 0x45}));

    uint8_t lba[] = {1, 2, 3, 4, 5};
    ReverseBytes(lba, 5);
    EXPECT_EQ(std::vector<uint8_t>(lba, lba + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
    // A length of 0 or below does nothing in either routine, so lba[0] keeps the 5 from the
    // reversal.
    ReverseBytes(lba, 0);
    SwapBytePairs(lba, -3);
    EXPECT_EQ(lba[0], 5);

    const uint8_t zeros[8] = {};
    uint8_t tail[8] = {};
    tail[7] = 1;
    EXPECT_FALSE(IsNonZero(zeros, 8));
    // IsNonZero looks only at the first n bytes: with n = 7 the 1 at index 7 is out of range. A
    // count of 0 or below gives false.
    EXPECT_FALSE(IsNonZero(tail, 7));
    EXPECT_TRUE(IsNonZero(tail, 8));
    EXPECT_FALSE(IsNonZero(tail, 0));
    EXPECT_FALSE(IsNonZero(tail, -1));
}

}  // namespace
}  // namespace device_test
