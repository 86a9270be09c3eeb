// The opcode tables of the generic ATA command, walked whole, and the expected data lengths.
#include <gtest/gtest.h>

#include <set>

#include "device/AtaOpcodes.h"

namespace {

TEST(AtaOpcodes, EveryOpcodeHasAtMostOneClassAndTheClassesAgreeWithTheRows) {
    std::set<int> seen;
    for (std::size_t c = 0; c < AtaOpcodeClassCount; ++c) {
        const AtaOpcodeClass& k = AtaOpcodeClasses[c];
        SCOPED_TRACE(k.name);
        for (std::size_t i = 0; i < k.count; ++i) {
            EXPECT_TRUE(seen.insert(k.opcodes[i]).second) << "opcode listed twice: " << int(k.opcodes[i]);
            EXPECT_EQ(AtaOpcode(k.opcodes[i]).direction, k.direction);
            EXPECT_EQ(AtaOpcode(k.opcodes[i]).protocol, k.protocol);
        }
    }
    EXPECT_EQ(seen.size(), 25u + 10u + 13u + 3u + 4u + 1u + 1u);
    // Every other opcode, the vendor-unique 0xFF and S.M.A.R.T. 0xB0 among them, is open.
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (seen.count(opcode)) continue;
        SCOPED_TRACE(opcode);
        EXPECT_EQ(AtaOpcode(static_cast<uint8_t>(opcode)).direction, AtaDirection::Open);
        EXPECT_EQ(AtaOpcode(static_cast<uint8_t>(opcode)).lengthRule, AtaLengthRule::Open);
        EXPECT_EQ(AtaExpectedLength(static_cast<uint8_t>(opcode), 0, 0, 0, 0), -1);
    }
}

TEST(AtaOpcodes, NoDataOpcodesExpectNothingAndEveryDataOpcodeHasALengthRule) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        const AtaOpcodeInfo& op = AtaOpcode(static_cast<uint8_t>(opcode));
        SCOPED_TRACE(opcode);
        if (op.direction == AtaDirection::None) {
            EXPECT_EQ(op.lengthRule, AtaLengthRule::Zero);
        }
        if (op.direction == AtaDirection::In || op.direction == AtaDirection::Out) {
            EXPECT_NE(op.lengthRule, AtaLengthRule::Open);
            EXPECT_NE(op.lengthRule, AtaLengthRule::Zero);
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
