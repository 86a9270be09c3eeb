// The opcode tables of the generic ATA command and the code that reads them.
#include "device/AtaOpcodes.h"

#include <array>

namespace {

// Takes the array by reference, so N is its element count and passing a pointer instead of an
// array fails to compile.
template <std::size_t N>
constexpr std::size_t CountOf(const uint8_t (&)[N]) {
    return N;
}

// ---- direction and SAT protocol by opcode ----
constexpr uint8_t kNoData[] = {0x00, 0x27, 0x37, 0x40, 0x42, 0x70, 0xC6, 0xD2, 0xD4, 0xD8, 0xD9, 0xDA, 0xE0,
                               0xE1, 0xE2, 0xE3, 0xE5, 0xE6, 0xE7, 0xEA, 0xEF, 0xF3, 0xF5, 0xF8, 0xF9};
constexpr uint8_t kPioIn[] = {0x20, 0x24, 0x29, 0x2F, 0x8A, 0xC4, 0xD0, 0xD5, 0xE4, 0xEC};
constexpr uint8_t kPioOut[] = {0x30, 0x34, 0x39, 0x3F, 0x8F, 0x92, 0xC5, 0xD6, 0xE8, 0xF1, 0xF2, 0xF4, 0xF6};
constexpr uint8_t kDmaIn[] = {0x25, 0x86, 0xC8};
constexpr uint8_t kDmaOut[] = {0x06, 0x35, 0x88, 0xCA};
constexpr uint8_t kFpdmaIn[] = {0x60};
constexpr uint8_t kFpdmaOut[] = {0x61};

// ---- expected data length by opcode ----
// (the no-data class moves 0 bytes: its list serves the Zero rule)
constexpr uint8_t kLenCount8Or256[] = {0x20, 0x30, 0x86, 0x88, 0x8A, 0x8F, 0xC4, 0xC5, 0xC8, 0xCA};
constexpr uint8_t kLenCount16Or65536[] = {0x24, 0x25, 0x29, 0x34, 0x35, 0x39};
constexpr uint8_t kLenCount16[] = {0x06, 0x2F, 0x3F};
constexpr uint8_t kLenFpdma[] = {0x60, 0x61};
constexpr uint8_t kLenMasked92[] = {0x92};
constexpr uint8_t kLen512[] = {0xD0, 0xE4, 0xE8, 0xEC, 0xF1, 0xF2, 0xF4, 0xF6};
constexpr uint8_t kLenCount8[] = {0xD5, 0xD6};

// ---- opcode sets ----
constexpr uint8_t k48Bit[] = {0x06, 0x24, 0x25, 0x27, 0x29, 0x2F, 0x34, 0x35,
                              0x37, 0x39, 0x3F, 0x42, 0x60, 0x61, 0xEA};
constexpr uint8_t kLongSense[] = {0x2F, 0xE5, 0xEC, 0xEF};
constexpr uint8_t kDma[] = {0x06, 0x25, 0x26, 0x2A, 0x35, 0x36, 0x3A, 0x3D, 0x3E,
                            0x60, 0x61, 0x86, 0x88, 0xC7, 0xC8, 0xCA, 0xCC};

// The block size that every count rule multiplies by.
constexpr uint32_t kSector = 512;

// The 256 rows, built once from the lists.
std::array<AtaOpcodeInfo, 256> BuildRows() {
    // Value-initialized rows start with the AtaOpcodeInfo defaults: direction Open, protocol 0,
    // length rule Open, 32 sense bytes, neither 48-bit nor DMA.
    std::array<AtaOpcodeInfo, 256> rows{};
    // Classes are applied in table order, so if an opcode appeared in two classes the later
    // class's direction and protocol would win.
    for (std::size_t c = 0; c < AtaOpcodeClassCount; ++c) {
        const AtaOpcodeClass& k = AtaOpcodeClasses[c];
        for (std::size_t i = 0; i < k.count; ++i) {
            rows[k.opcodes[i]].direction = k.direction;
            rows[k.opcodes[i]].protocol = k.protocol;
        }
    }
    for (std::size_t c = 0; c < AtaLengthClassCount; ++c) {
        const AtaLengthClass& k = AtaLengthClasses[c];
        for (std::size_t i = 0; i < k.count; ++i) rows[k.opcodes[i]].lengthRule = k.rule;
    }
    // The 48-bit, long-sense and DMA lists are applied independently of the classes, so an opcode
    // can be in one of these sets without belonging to any class.
    for (std::size_t i = 0; i < Ata48BitOpcodes.count; ++i) rows[Ata48BitOpcodes.opcodes[i]].is48Bit = true;
    for (std::size_t i = 0; i < AtaLongSenseOpcodes.count; ++i) rows[AtaLongSenseOpcodes.opcodes[i]].senseLength = 64;
    for (std::size_t i = 0; i < AtaDmaOpcodes.count; ++i) rows[AtaDmaOpcodes.opcodes[i]].isDma = true;
    return rows;
}

}  // namespace

// The SAT protocol is stored together with the direction, so each opcode picks up both from the
// single class that lists it.
const AtaOpcodeClass AtaOpcodeClasses[] = {
    {"no data", AtaDirection::None, AtaProtocol::NonData, kNoData, CountOf(kNoData)},
    {"PIO in", AtaDirection::In, AtaProtocol::PioIn, kPioIn, CountOf(kPioIn)},
    {"PIO out", AtaDirection::Out, AtaProtocol::PioOut, kPioOut, CountOf(kPioOut)},
    {"DMA in", AtaDirection::In, AtaProtocol::Dma, kDmaIn, CountOf(kDmaIn)},
    {"DMA out", AtaDirection::Out, AtaProtocol::Dma, kDmaOut, CountOf(kDmaOut)},
    {"FPDMA in", AtaDirection::In, AtaProtocol::Fpdma, kFpdmaIn, CountOf(kFpdmaIn)},
    {"FPDMA out", AtaDirection::Out, AtaProtocol::Fpdma, kFpdmaOut, CountOf(kFpdmaOut)},
};
// Computed from sizeof, so adding a row to the table updates the count with no other change.
const std::size_t AtaOpcodeClassCount = sizeof AtaOpcodeClasses / sizeof AtaOpcodeClasses[0];

const AtaLengthClass AtaLengthClasses[] = {
    {AtaLengthRule::Zero, kNoData, CountOf(kNoData)},
    {AtaLengthRule::Count8Or256, kLenCount8Or256, CountOf(kLenCount8Or256)},
    {AtaLengthRule::Count16Or65536, kLenCount16Or65536, CountOf(kLenCount16Or65536)},
    {AtaLengthRule::Count16, kLenCount16, CountOf(kLenCount16)},
    {AtaLengthRule::Fpdma, kLenFpdma, CountOf(kLenFpdma)},
    {AtaLengthRule::Masked92, kLenMasked92, CountOf(kLenMasked92)},
    {AtaLengthRule::Fixed512, kLen512, CountOf(kLen512)},
    {AtaLengthRule::Count8, kLenCount8, CountOf(kLenCount8)},
};
const std::size_t AtaLengthClassCount = sizeof AtaLengthClasses / sizeof AtaLengthClasses[0];

const AtaOpcodeList Ata48BitOpcodes = {k48Bit, CountOf(k48Bit)};
const AtaOpcodeList AtaLongSenseOpcodes = {kLongSense, CountOf(kLongSense)};
const AtaOpcodeList AtaDmaOpcodes = {kDma, CountOf(kDma)};

const AtaOpcodeInfo& AtaOpcode(uint8_t opcode) {
    // Built on the first call and reused after that; C++ makes the initialization of a
    // function-local static thread-safe.
    static const std::array<AtaOpcodeInfo, 256> rows = BuildRows();
    return rows[opcode];
}

int64_t AtaExpectedLength(uint8_t opcode, int32_t features, int32_t sectorCount, int32_t lbaLow, int32_t lbaHigh) {
    // The cast keeps the low bits of negative register values: a sectorCount of -1 gives count8
    // 255 and count16 65535.
    const uint32_t count8 = static_cast<uint32_t>(sectorCount) & 0xFFu;
    const uint32_t count16 = static_cast<uint32_t>(sectorCount) & 0xFFFFu;
    switch (AtaOpcode(opcode).lengthRule) {
        case AtaLengthRule::Open: return -1;
        case AtaLengthRule::Zero: return 0;
        case AtaLengthRule::Fixed512: return kSector;
        case AtaLengthRule::Count8: return int64_t{count8} * kSector;
        // For example, sectorCount 0x100 has count8 0, which counts as 256 sectors, so the result
        // is 256 x 512 = 131072.
        case AtaLengthRule::Count8Or256: return int64_t{count8 ? count8 : 256u} * kSector;
        case AtaLengthRule::Count16: return int64_t{count16} * kSector;
        // sectorCount 0 gives 65536 x 512 = 33554432, which is the reason the return type is
        // 64-bit.
        case AtaLengthRule::Count16Or65536: return int64_t{count16 ? count16 : 65536u} * kSector;
        case AtaLengthRule::Fpdma: {
            // The queued commands carry their count in the features register, except for the
            // command forms named by LBA high 0xFF01 to 0xFF06, which carry it in the count.
            const uint32_t high = static_cast<uint32_t>(lbaHigh) & 0xFFFFu;
            const uint32_t blocks =
                (high >= 0xFF01u && high <= 0xFF06u) ? count16 : (static_cast<uint32_t>(features) & 0xFFFFu);
            // For example, features 8 with lbaHigh 0 gives 8 x 512 = 4096; lbaHigh 0xFF03 takes
            // the count16 value instead.
            return int64_t{blocks ? blocks : 65536u} * kSector;
        }
        case AtaLengthRule::Masked92: {
            // For example, lbaLow 1 gives mask 511; a count16 of 768 AND 511 is 256, so the result
            // is 256 x 512 = 131072.
            const uint32_t mask = (static_cast<uint32_t>(lbaLow) & 0xFFu) * 256u + 255u;
            return int64_t{count16 & mask} * kSector;
        }
    }
    // Reached only when lengthRule holds a value that matches none of the enumerators above.
    return -1;
}
