// DiskDevice: buffer resizing, the generator, fill patterns, the word checksum and the free
// buffer routines.
//
// Buffers only grow: a resizing operation reallocates only when the requested length exceeds
// the capacity, so a test that repeats transfers of one size allocates once. Allocation never
// throws; a failure is a false result and leaves the affected buffer null with length and
// capacity 0. A newly allocated buffer is zeroed beyond the content it takes over.
#include <algorithm>
#include <cstring>
#include <new>

#include "device/DiskDevice.h"

namespace {

uint8_t* AllocateZeroed(uint32_t n) { return new (std::nothrow) uint8_t[n](); }

// A fixed, non-zero generator state for the one case in which the clock-derived draws are all
// zero (reseeding at midnight UTC): xorshift128 never leaves the all-zero state.
constexpr uint32_t kFallbackState[4] = {123456789u, 362436069u, 521288629u, 88675123u};

constexpr uint32_t kSectorBytes = 512;

// The little-endian 16-bit word at `p`.
inline uint16_t LittleEndianWord(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
#else
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
#endif
}

}  // namespace

// ---- resizing ----

bool DiskDevice::ResizeReadBuffers(uint32_t n) {
    if (n <= RBufSize && RBuf) {
        RBufLen = n;
        if (n) std::memset(RBuf, 0, n);
        return true;
    }
    if (n == 0 && RBufSize == 0) {
        RBufLen = 0;
        return true;
    }
    Release(RBuf);
    Release(RBuf2);
    RBuf = AllocateZeroed(n);
    RBuf2 = RBuf ? AllocateZeroed(n) : nullptr;
    if (!RBuf || !RBuf2) {
        Release(RBuf);
        Release(RBuf2);
        RBufLen = RBufSize = 0;
        return false;
    }
    RBufLen = RBufSize = n;
    return true;
}

bool DiskDevice::ReallocReadBuffers(uint32_t n, uint8_t mode) {
    if (mode == 1) {
        if (n <= RBufSize && RBuf) {
            RBufLen = n;
            if (n) {
                std::memset(RBuf, 0, n);
                if (RBuf2) std::memset(RBuf2, 0, n);
            }
            return true;
        }
        return ResizeReadBuffers(n);
    }
    if (n <= RBufSize && (RBuf || n == 0)) {
        RBufLen = n;
        return true;
    }
    // Grow, keeping the old content of both buffers.
    uint8_t* newRBuf = AllocateZeroed(n);
    uint8_t* newRBuf2 = newRBuf ? AllocateZeroed(n) : nullptr;
    if (!newRBuf || !newRBuf2) {
        Release(newRBuf);
        Release(newRBuf2);
        Release(RBuf);
        Release(RBuf2);
        RBufLen = RBufSize = 0;
        return false;
    }
    if (RBuf && RBufSize) std::memcpy(newRBuf, RBuf, RBufSize);
    if (RBuf2 && RBufSize) std::memcpy(newRBuf2, RBuf2, RBufSize);
    Release(RBuf);
    Release(RBuf2);
    RBuf = newRBuf;
    RBuf2 = newRBuf2;
    RBufLen = RBufSize = n;
    return true;
}

bool DiskDevice::ResizeWriteBuffer(uint32_t n) { return ResizeSlot(n, CurSlot); }

bool DiskDevice::ResizeSlot(uint32_t n, int32_t index) {
    if (index < 0 || index > 4) return false;
    _BUFFER_SLOT& slot = Slots[index];
    const bool current = index == CurSlot;

    if (n <= slot.Size && (slot.Data || n == 0)) {
        slot.Length = n;
        if (current) WBufLen = n;
        return true;
    }

    // Grow: the new buffer takes over the old capacity's bytes.
    uint8_t* grown = AllocateZeroed(n);
    if (!grown) {
        Release(slot.Data);
        slot.Size = slot.Length = 0;
        if (current) {
            WBuf = nullptr;
            WBufLen = WBufSize = 0;
        }
        return false;
    }
    if (slot.Data && slot.Size) std::memcpy(grown, slot.Data, slot.Size);
    Release(slot.Data);
    slot.Data = grown;
    slot.Size = slot.Length = n;
    if (!current) return true;

    WBuf = slot.Data;
    WBufLen = WBufSize = n;
    if (WBufSize > WBufSaveSize) {
        // The save area always has the write buffer's capacity.
        Release(WBufSave);
        WBufSave = AllocateZeroed(WBufSize);
        if (!WBufSave) {
            WBufSaveSize = 0;
            Release(slot.Data);
            slot.Size = slot.Length = 0;
            WBuf = nullptr;
            WBufLen = WBufSize = 0;
            return false;
        }
        WBufSaveSize = WBufSize;
    }
    return true;
}

bool DiskDevice::ResizeTempBuffer(uint32_t n) {
    if (n <= TempBufSize && (TempBuf || n == 0)) {
        TempBufLen = n;
        if (n) std::memset(TempBuf, 0, n);
        return true;
    }
    Release(TempBuf);
    TempBuf = AllocateZeroed(n);
    if (!TempBuf) {
        TempBufLen = TempBufSize = 0;
        return false;
    }
    TempBufLen = TempBufSize = n;
    return true;
}

uint8_t* DiskDevice::GetReadBuffer() { return RBuf; }

// ---- generator ----

uint32_t DiskDevice::NextRandom() {
    _RAND_STATE& s = RandState;
    const uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

void DiskDevice::Reseed() {
    // Each word: reseed the class library's generator from the clock, draw one value.
    uint32_t* words[4] = {&RandState.x, &RandState.y, &RandState.z, &RandState.w};
    for (uint32_t* word : words) {
        Randomize();
        *word = static_cast<uint32_t>(Random(0x7FFFFFFF));
    }
    if ((RandState.x | RandState.y | RandState.z | RandState.w) == 0) {
        RandState.x = kFallbackState[0];
        RandState.y = kFallbackState[1];
        RandState.z = kFallbackState[2];
        RandState.w = kFallbackState[3];
    }
}

// ---- fill patterns ----

bool DiskDevice::FillRandomWords(uint8_t* buffer, uint32_t length) {
    if (!buffer) return false;
    Reseed();
    // The generator state is kept in locals so that the loop stays in registers.
    _RAND_STATE s = RandState;
    const uint32_t words = length / 2;
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t t = s.x ^ (s.x << 11);
        s.x = s.y;
        s.y = s.z;
        s.z = s.w;
        s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
        // The draw's low byte in both bytes of the word: one 16-bit store.
        const uint16_t pair = static_cast<uint16_t>((s.w & 0xFF) * 0x0101u);
        std::memcpy(buffer + 2 * i, &pair, sizeof pair);
    }
    RandState = s;
    return true;
}

bool DiskDevice::FillRandomWords() { return FillRandomWords(WBuf, WBufLen); }

bool DiskDevice::FillRandomSector(uint8_t* buffer, uint32_t length) {
    uint8_t pattern[kSectorBytes];
    std::memset(pattern, 0, sizeof pattern);
    FillRandomWords(pattern, kSectorBytes);
    if (!buffer) return false;
    const uint32_t sectors = length / kSectorBytes;
    for (uint32_t i = 0; i < sectors; ++i) std::memcpy(buffer + i * kSectorBytes, pattern, kSectorBytes);
    return true;
}

bool DiskDevice::FillRandomSector() {
    FillRandomWords(RandomSector, kSectorBytes);
    if (!WBuf) return false;
    const uint32_t sectors = WBufLen / kSectorBytes;
    for (uint32_t i = 0; i < sectors; ++i) std::memcpy(WBuf + i * kSectorBytes, RandomSector, kSectorBytes);
    return true;
}

// ---- word checksum ----

int DiskDevice::WordSum(const uint8_t* buffer, uint32_t length) {
    if (!buffer) return 0;
    // Only the sum modulo 65536 counts, so 16-bit lanes that wrap are exact. Whole blocks of
    // a fixed number of words (64, then 8) let the compiler vectorise the inner loops without
    // a remainder; the last few words are summed one by one.
    constexpr uint32_t kBlockWords = 64;
    const uint32_t words = length / 2;
    uint16_t sum = 0;
    uint32_t i = 0;
    for (; i + kBlockWords <= words; i += kBlockWords) {
        const uint8_t* block = buffer + 2 * i;
        for (uint32_t k = 0; k < kBlockWords; ++k) sum = static_cast<uint16_t>(sum + LittleEndianWord(block + 2 * k));
    }
    for (; i + 8 <= words; i += 8) {
        const uint8_t* block = buffer + 2 * i;
        for (uint32_t k = 0; k < 8; ++k) sum = static_cast<uint16_t>(sum + LittleEndianWord(block + 2 * k));
    }
    for (; i < words; ++i) sum = static_cast<uint16_t>(sum + LittleEndianWord(buffer + 2 * i));
    return sum;
}

uint8_t DiskDevice::AppendChecksum(uint8_t* buffer, uint32_t n) {
    if (!buffer) return ResultRow::ExceptionOccur;
    const int sum = WordSum(buffer, n);
    buffer[n] = static_cast<uint8_t>(sum & 0xFF);
    buffer[n + 1] = static_cast<uint8_t>(sum >> 8);
    return 1;
}

uint8_t DiskDevice::VerifyChecksum(const uint8_t* buffer, uint32_t n) {
    if (!buffer) return ResultRow::ExceptionOccur;
    const int stored = buffer[n] | (buffer[n + 1] << 8);
    return stored == WordSum(buffer, n) ? 1 : 0;
}

// ---- free routines ----

void SwapBytePairs(uint8_t* buffer, int length) {
    if (!buffer || length < 2) return;
    for (int i = 0; i + 1 < length; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

void ReverseBytes(uint8_t* buffer, int length) {
    if (!buffer || length < 2) return;
    std::reverse(buffer, buffer + length);
}

bool IsNonZero(const uint8_t* buffer, int length) {
    if (!buffer || length <= 0) return false;
    for (int i = 0; i < length; ++i) {
        if (buffer[i]) return true;
    }
    return false;
}
