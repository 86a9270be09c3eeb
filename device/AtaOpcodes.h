// The opcode tables of the generic ATA command, kept as data: which opcodes are 48-bit
// commands, each opcode's data direction and SAT protocol, the data length it must move, the
// sense bytes decoded into the log, and the DMA opcode set that the ATA pass-through requests
// mark. The tables are read by DiskDevice::ATA and walked whole by the tests; the code that
// reads them stays apart in AtaOpcodes.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// Data direction of an opcode. The first three values are those a route takes (0 data out,
// 1 data in, 2 no data); Open means the opcode fixes none and the call's data arguments decide.
enum class AtaDirection : uint8_t { Out = 0, In = 1, None = 2, Open = 3 };

// How an opcode's expected data length follows from its registers.
enum class AtaLengthRule : uint8_t {
    Open,           // any length is accepted
    Zero,           // no data
    Fixed512,       // one 512-byte block
    Count8,         // count8 x 512, a count of 0 stays 0
    Count8Or256,    // count8 x 512, a count of 0 means 256 sectors
    Count16,        // count16 x 512, a count of 0 stays 0
    Count16Or65536, // count16 x 512, a count of 0 means 65,536 sectors
    Fpdma,          // count16 or features16 x 512 (see AtaExpectedLength), 0 means 65,536 sectors
    Masked92,       // (count16 AND (lbaLow8 x 256 + 255)) x 512
};

// The opcodes the drive library sends by name (the vendor-unique and EEPROM opcodes are the
// brand's, with its other values).
namespace AtaOpcodes {
constexpr uint8_t kReadDmaExt = 0x25, kWriteDmaExt = 0x35, kWriteDmaFuaExt = 0x3D, kSmart = 0xB0,
                  kReadDma = 0xC8, kWriteDma = 0xCA, kIdentify = 0xEC, kSecuritySetPassword = 0xF1,
                  kSecurityErasePrepare = 0xF3, kSecurityEraseUnit = 0xF4, kSecurityDisablePassword = 0xF6;
}  // namespace AtaOpcodes

// SAT protocol numbers of the ATA PASS-THROUGH command block.
namespace AtaProtocol {
constexpr uint8_t NonData = 3;
constexpr uint8_t PioIn = 4;
constexpr uint8_t PioOut = 5;
constexpr uint8_t Dma = 6;
constexpr uint8_t Fpdma = 12;
}  // namespace AtaProtocol

// One opcode class: its direction and protocol, and the opcodes that belong to it.
struct AtaOpcodeClass {
    const char* name;
    AtaDirection direction;
    uint8_t protocol;
    const uint8_t* opcodes;
    std::size_t count;
};

// One length rule and the opcodes it applies to.
struct AtaLengthClass {
    AtaLengthRule rule;
    const uint8_t* opcodes;
    std::size_t count;
};

// A list of opcodes.
struct AtaOpcodeList {
    const uint8_t* opcodes;
    std::size_t count;
};

// The tables. Opcodes that no class lists (0xFF included) have direction Open, protocol 0
// and length rule Open.
extern const AtaOpcodeClass AtaOpcodeClasses[];
extern const std::size_t AtaOpcodeClassCount;
extern const AtaLengthClass AtaLengthClasses[];
extern const std::size_t AtaLengthClassCount;
extern const AtaOpcodeList Ata48BitOpcodes;      // registers split over both task files
extern const AtaOpcodeList AtaLongSenseOpcodes;  // 64 sense bytes decoded; all others 32
extern const AtaOpcodeList AtaDmaOpcodes;        // marked 0x10 in the ATA pass-through requests

// All that the tables say about one opcode.
struct AtaOpcodeInfo {
    bool is48Bit = false;
    AtaDirection direction = AtaDirection::Open;
    uint8_t protocol = 0;            // 0 when the direction is open
    AtaLengthRule lengthRule = AtaLengthRule::Open;
    uint8_t senseLength = 32;
    bool isDma = false;
};

// The row of `opcode` (0 to 255).
const AtaOpcodeInfo& AtaOpcode(uint8_t opcode);

// True when the opcode belongs to the DMA opcode set.
inline bool IsAtaDmaOpcode(uint8_t opcode) { return AtaOpcode(opcode).isDma; }

// The bytes `opcode` must move with these registers; -1 when its length is open. count8 is the
// low byte of `sectorCount`, count16 its low 16 bits.
int64_t AtaExpectedLength(uint8_t opcode, int32_t features, int32_t sectorCount, int32_t lbaLow, int32_t lbaHigh);
