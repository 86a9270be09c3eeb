// The opcode tables of the generic ATA command, walked whole, and the expected data lengths.
#include <gtest/gtest.h>

#include <set>

#include "device/AtaOpcodes.h"

namespace {

// The direction, protocol and length tables of the generic ATA command, written out as the
// command set defines them, against what the library answers for each of the 256 opcodes.
struct Klass {
    const char* name;
    std::set<int> opcodes;
    AtaDirection direction;
    uint8_t protocol;
};
const Klass kClasses[] = {
    {"no data",
     {0x00, 0x27, 0x37, 0x40, 0x42, 0x70, 0xC6, 0xD2, 0xD4, 0xD8, 0xD9, 0xDA, 0xE0,
      0xE1, 0xE2, 0xE3, 0xE5, 0xE6, 0xE7, 0xEA, 0xEF, 0xF3, 0xF5, 0xF8, 0xF9},
     AtaDirection::None, 3},
    {"PIO in", {0x20, 0x24, 0x29, 0x2F, 0x8A, 0xC4, 0xD0, 0xD5, 0xE4, 0xEC}, AtaDirection::In, 4},
    {"PIO out", {0x30, 0x34, 0x39, 0x3F, 0x8F, 0x92, 0xC5, 0xD6, 0xE8, 0xF1, 0xF2, 0xF4, 0xF6}, AtaDirection::Out, 5},
    {"DMA in", {0x25, 0x86, 0xC8}, AtaDirection::In, 6},
    {"DMA out", {0x06, 0x35, 0x88, 0xCA}, AtaDirection::Out, 6},
    {"FPDMA in", {0x60}, AtaDirection::In, 12},
    {"FPDMA out", {0x61}, AtaDirection::Out, 12},
};

struct LengthRow {
    std::set<int> opcodes;
    AtaLengthRule rule;
};
const LengthRow kLengths[] = {
    {{0x06}, AtaLengthRule::Count16},
    {{0x20, 0x30, 0x86, 0x88, 0x8A, 0x8F, 0xC4, 0xC5, 0xC8, 0xCA}, AtaLengthRule::Count8Or256},
    {{0x24, 0x25, 0x29, 0x34, 0x35, 0x39}, AtaLengthRule::Count16Or65536},
    {{0x2F, 0x3F}, AtaLengthRule::Count16},
    {{0x60, 0x61}, AtaLengthRule::Fpdma},
    {{0x92}, AtaLengthRule::Masked92},
    {{0xD0, 0xE4, 0xE8, 0xEC, 0xF1, 0xF2, 0xF4, 0xF6}, AtaLengthRule::Fixed512},
    {{0xD5, 0xD6}, AtaLengthRule::Count8},
};

TEST(AtaOpcodes, EveryOpcodeHasTheDirectionProtocolAndLengthRuleOfTheCommandSet) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        AtaDirection direction = AtaDirection::Open;
        uint8_t protocol = 0;
        AtaLengthRule rule = AtaLengthRule::Open;
        for (const Klass& k : kClasses) {
            if (k.opcodes.count(opcode) == 0) continue;
            direction = k.direction;
            protocol = k.protocol;
            if (k.direction == AtaDirection::None) rule = AtaLengthRule::Zero;
        }
        for (const LengthRow& row : kLengths)
            if (row.opcodes.count(opcode) != 0) rule = row.rule;
        const AtaOpcodeInfo& op = AtaOpcode(static_cast<uint8_t>(opcode));
        EXPECT_EQ(op.direction, direction);
        EXPECT_EQ(op.protocol, protocol);
        EXPECT_EQ(op.lengthRule, rule);
        // An opcode the command set leaves open (0xFF and S.M.A.R.T. 0xB0 among them) takes any length.
        if (rule == AtaLengthRule::Open) {
            EXPECT_EQ(AtaExpectedLength(static_cast<uint8_t>(opcode), 0, 0, 0, 0), -1);
        }
    }
}

TEST(AtaOpcodes, SetsOf48BitLongSenseAndDmaOpcodes) {
    const std::set<int> is48 = {0x06, 0x24, 0x25, 0x27, 0x29, 0x2F, 0x34, 0x35,
                                0x37, 0x39, 0x3F, 0x42, 0x60, 0x61, 0xEA};
    const std::set<int> longSense = {0x2F, 0xE5, 0xEC, 0xEF};
    const std::set<int> dma = {0x06, 0x25, 0x26, 0x2A, 0x35, 0x36, 0x3A, 0x3D, 0x3E,
                               0x60, 0x61, 0x86, 0x88, 0xC7, 0xC8, 0xCA, 0xCC};
    for (int opcode = 0; opcode < 256; ++opcode) {
        const AtaOpcodeInfo& op = AtaOpcode(static_cast<uint8_t>(opcode));
        SCOPED_TRACE(opcode);
        EXPECT_EQ(op.is48Bit, is48.count(opcode) == 1);
        EXPECT_EQ(op.senseLength, longSense.count(opcode) ? 64 : 32);
        EXPECT_EQ(op.isDma, dma.count(opcode) == 1);
        EXPECT_EQ(IsAtaDmaOpcode(static_cast<uint8_t>(opcode)), dma.count(opcode) == 1);
    }
}

TEST(AtaOpcodes, ExpectedLengths) {
    struct Case {
        int opcode, features, count, lbaLow, lbaHigh;
        int64_t expected;
    };
    const Case cases[] = {
        {0xEC, 0, 0, 0, 0, 512},
        {0xE4, 0xFE, 0, 0, 0, 512},
        {0xE7, 0, 0, 0, 0, 0},
        {0x25, 0, 0, 0, 0, 33554432},          // count16 0 means 65,536 sectors
        {0x25, 0, 8, 0, 0, 4096},
        {0x25, 0, 0x10008, 0, 0, 4096},        // only 16 bits count
        {0xC8, 0, 0, 0, 0, 131072},            // count8 0 means 256 sectors
        {0xC8, 0, 0x100, 0, 0, 131072},        // only the low byte counts
        {0xC8, 0, 3, 0, 0, 1536},
        {0x20, 0, 1, 0, 0, 512},
        {0x06, 0, 0, 0, 0, 0},                 // count16, 0 stays 0
        {0x06, 0, 2, 0, 0, 1024},
        {0x2F, 0, 0, 0, 0, 0},
        {0x3F, 0, 0x101, 0, 0, 0x101 * 512},
        {0xD5, 0, 0, 0, 0, 0},                 // count8, 0 stays 0
        {0xD6, 0, 0x201, 0, 0, 512},
        {0x60, 8, 3, 0, 0, 4096},              // queued: count in the features register
        {0x60, 0, 3, 0, 0, 33554432},
        {0x61, 8, 3, 0, 0xFF01, 1536},         // the forms named by LBA high carry it in the count
        {0x61, 8, 3, 0, 0xFF06, 1536},
        {0x61, 8, 3, 0, 0xFF07, 4096},
        {0x61, 8, 0, 0, 0xFF02, 33554432},
        {0x92, 0, 0x1234, 0x00, 0, (0x1234 & 0x00FF) * 512},
        {0x92, 0, 0x1234, 0x12, 0, (0x1234 & 0x12FF) * 512},
        {0xFF, 0, 0, 0, 0, -1},
        {0xB0, 0xD0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(AtaExpectedLength(static_cast<uint8_t>(c.opcode), c.features, c.count, c.lbaLow, c.lbaHigh),
                  c.expected);
    }
}

}  // namespace
