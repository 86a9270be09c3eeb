// The pieces the pass-through routes share: task-file lines, register hand-back, the IDENTIFY
// checksum, the data-missing test, the SAT command blocks, and the status and sense texts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "device/DiskDevice.h"
#include "device/RouteCaps.h"
#include "device/SatCommandBlock.h"
#include "device/SenseText.h"

namespace {

std::vector<std::string> Texts(const MessageList& replies) {
    std::vector<std::string> texts;
    for (const auto& r : replies) texts.push_back(r.Text.c_str());
    return texts;
}

using Bytes8 = std::array<uint8_t, 8>;

TEST(RouteTaskFile, ShortFormLinesInAndOut) {
    MessageList replies;
    const Bytes8 identify{0, 0, 0, 0, 0, 0, 0xEC, 0};
    DiskDevice::LogTaskFile(identify.data(), 0, replies);
    const Bytes8 back{0x04, 0x01, 0xAB, 0x4F, 0xC2, 0xE0, 0x51, 0};
    DiskDevice::LogTaskFile(back.data(), 1, replies);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(Texts(replies)[0], "Out : CMD=0xec,  FR=0x00, SC=0x00, SN=0x00, CL=0x00, CH=0x00, DEV=0x00");
    EXPECT_EQ(Texts(replies)[1], " In : STS=0x51, ERR=0x04, SC=0x01, SN=0xab, CL=0x4f, CH=0xc2, DEV=0xe0");
    EXPECT_EQ(replies[0].Colour, ReplyWhite);
    EXPECT_EQ(replies[1].Colour, ReplyWhite);
}

TEST(RouteTaskFile, LongFormThreeLinesOnlyForExactly48Bit) {
    const Bytes8 previous{0x00, 0x01, 0x56, 0x34, 0x12, 0x00, 0x00, 0};
    const Bytes8 current{0x00, 0x08, 0xBC, 0x9A, 0x78, 0x40, 0x25, 0};
    MessageList replies;
    DiskDevice::LogTaskFile(previous.data(), current.data(), 0, replies, 1);
    EXPECT_EQ(Texts(replies), (std::vector<std::string>{
                                  "Out :",
                                  "   Previous : CMD=0x00,  FR=0x00, SC=0x01, SN=0x56, CL=0x34, CH=0x12, DEV=0x40",
                                  "    Current : CMD=0x25,  FR=0x00, SC=0x08, SN=0xbc, CL=0x9a, CH=0x78, DEV=0x40",
                              }));
    for (int is48 : {0, 2}) {
        MessageList one;
        DiskDevice::LogTaskFile(previous.data(), current.data(), 1, one, is48);
        EXPECT_EQ(Texts(one), (std::vector<std::string>{
                                  " In : STS=0x25, ERR=0x00, SC=0x08, SN=0xbc, CL=0x9a, CH=0x78, DEV=0x40"}))
            << is48;
    }
}

TEST(RouteTaskFile, CopyTaskFilesSkipsNullPairs) {
    const Bytes8 previous{1, 2, 3, 4, 5, 6, 7, 8}, current{9, 10, 11, 12, 13, 14, 15, 16};
    Bytes8 p{}, c{};
    DiskDevice::CopyTaskFiles(p.data(), c.data(), previous.data(), current.data());
    EXPECT_EQ(p, previous);
    EXPECT_EQ(c, current);
    Bytes8 untouched{};
    DiskDevice::CopyTaskFiles(untouched.data(), nullptr, nullptr, current.data());
    EXPECT_EQ(untouched, Bytes8{});
}

TEST(RouteTaskFile, MiniportRegistersLeaveUncarriedBytes) {
    std::vector<uint8_t> request(72, 0);
    for (int i = 44; i < 56; ++i) request[i] = static_cast<uint8_t>(i);
    Bytes8 p, c;
    p.fill(0xEE);
    c.fill(0xEE);
    DiskDevice::CopyMiniportRegisters(p.data(), c.data(), request.data());
    EXPECT_EQ(c, (Bytes8{44, 45, 46, 47, 48, 49, 50, 0xEE}));
    EXPECT_EQ(p, (Bytes8{54, 55, 51, 52, 53, 0xEE, 0xEE, 0xEE}));
}

TEST(RouteTaskFile, IdentifyChecksumSums512BytesAndLogsIt) {
    std::vector<uint8_t> block(600, 0);
    block[0] = 0x80;
    block[511] = 0x80;   // 0x100: the 8-bit sum is 0
    block[512] = 0x33;   // beyond the 512 bytes: not counted
    block[5] = 0x0A;
    MessageList replies;
    EXPECT_EQ(DiskDevice::IdentifyChecksum(replies, block.data(), 600), 0x0A);
    // A block of length 0 has nothing to sum, though its first 512 bytes sum to 0x0A.
    EXPECT_EQ(DiskDevice::IdentifyChecksum(replies, block.data(), 0), 0);
    EXPECT_EQ(Texts(replies), (std::vector<std::string>{"Check Sum = 0A", "Check Sum = 00"}));
    // A shorter block is never read past its end.
    MessageList shortBlock;
    EXPECT_EQ(DiskDevice::IdentifyChecksum(shortBlock, block.data(), 6), 0x8A);
}

TEST(RouteTaskFile, DataMissingIsThePresetFollowedByZeros) {
    struct Case {
        std::vector<uint8_t> data;
        bool missing;
    };
    const std::vector<Case> cases = {
        {{0xCF, 0xCF, 0xCF, 0xCF, 0, 0, 0, 0}, true},
        {{0xCF, 0xCF, 0xCF, 0xCF, 1, 0, 0, 0}, false},   // one byte at position 4
        {{0xCF, 0xCF, 0xCF, 0xCF, 0, 0, 0, 1}, false},   // the last byte
        {{0xCE, 0xCF, 0xCF, 0xCF, 0, 0, 0, 0}, false},   // a first byte other than CFh
        {{0xCF, 0xCF, 0xCF, 0x00, 0, 0, 0, 0}, false},
        {{0xCF, 0xCF, 0xCF, 0xCF}, true},
        {{0xCF, 0xCF}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiskDevice::IsDataMissing(c.data.data(), static_cast<uint32_t>(c.data.size())), c.missing)
            << ::testing::PrintToString(c.data);
    }
}

TEST(RouteSatCommandBlock, TwelveAndSixteenByteForms) {
    // IDENTIFY DEVICE, PIO data-in of 512 bytes: its count of 0 becomes one block.
    const Bytes8 none{};
    const Bytes8 identify{0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0};
    uint8_t block[16];
    EXPECT_EQ(sat::BuildCommandBlock(block, none.data(), identify.data(), false, 4, 1, 512), 12);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 16),
              (std::vector<uint8_t>{0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0, 0, 0, 0, 0, 0}));

    // READ DMA EXT of LBA 0x123456789ABC, 8 sectors, DMA data-in.
    const Bytes8 previous{0x00, 0x00, 0x56, 0x34, 0x12, 0x00, 0x00, 0};
    const Bytes8 current{0x00, 0x08, 0xBC, 0x9A, 0x78, 0x40, 0x25, 0};
    EXPECT_EQ(sat::BuildCommandBlock(block, previous.data(), current.data(), true, 6, 1, 4096), 16);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 16),
              (std::vector<uint8_t>{0x85, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x08, 0x56, 0xBC, 0x34, 0x9A, 0x12, 0x78,
                                    0x40, 0x25, 0x00}));
}

TEST(RouteSatCommandBlock, TransferFieldAndCountOfCountlessCommands) {
    struct Case {
        const char* what;
        Bytes8 current;
        int32_t direction;
        uint32_t length;
        uint8_t byte2, count;
    };
    const std::vector<Case> cases = {
        {"SMART READ DATA", {0xD0, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0}, 1, 512, 0x0E, 1},
        {"SMART READ THRESHOLDS", {0xD1, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0}, 1, 512, 0x0E, 1},
        {"EEPROM read", {0xFE, 0, 0, 0, 0, 0xA0, 0xE4, 0}, 1, 1024, 0x0E, 2},
        {"SMART RETURN STATUS, no data", {0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0}, 2, 0, 0x00, 0},
        {"SMART ENABLE keeps its count", {0xD8, 7, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0}, 2, 0, 0x00, 7},
        {"READ DMA count 0 (256 sectors) stays 0", {0, 0, 0, 0, 0, 0x40, 0xC8, 0}, 1, 131072, 0x0E, 0},
        {"WRITE DMA", {0, 4, 0, 0, 0, 0x40, 0xCA, 0}, 0, 2048, 0x06, 4},
        {"IDENTIFY given its own count", {0, 3, 0, 0, 0, 0, 0xEC, 0}, 1, 512, 0x0E, 3},
        // The security commands send their one data block with a count of 0 in the task file.
        {"SECURITY SET PASSWORD", {0, 0, 0, 0, 0, 0, 0xF1, 0}, 0, 512, 0x06, 1},
        {"SECURITY ERASE UNIT", {0, 0, 0, 0, 0, 0, 0xF4, 0}, 0, 512, 0x06, 1},
        {"SECURITY DISABLE PASSWORD", {0, 0, 0, 0, 0, 0, 0xF6, 0}, 0, 512, 0x06, 1},
    };
    const Bytes8 none{};
    for (const Case& c : cases) {
        uint8_t block[16];
        sat::BuildCommandBlock(block, none.data(), c.current.data(), false, 4, c.direction, c.length);
        EXPECT_EQ(block[2], c.byte2) << c.what;
        EXPECT_EQ(block[4], c.count) << c.what;
        EXPECT_EQ(block[3], c.current[0]) << c.what;
    }
}

TEST(RouteSenseText, StatusNames) {
    struct Case {
        uint8_t status;
        const char* line;
    };
    for (const Case& c : {Case{0x00, "SCSI Status : Good"}, Case{0x02, "SCSI Status : Check Condition"},
                          Case{0x08, "SCSI Status : Busy"}}) {
        std::vector<std::string> lines;
        GetScsiStatusLines(c.status, lines);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
    std::vector<std::string> lines;
    GetScsiStatusLines(0x06, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("SCSI Status : Unknown status", 0), 0u) << lines[0];
}

TEST(RouteSenseText, SenseLinesDecodeAndListTheRawBytes) {
    // Descriptor sense: ABORTED COMMAND, ATA PASS-THROUGH INFORMATION AVAILABLE, with the ATA
    // status return descriptor (error 04h, status 51h).
    uint8_t sense[64] = {0x72, 0x0B, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x04,
                         0,    0,    0,    0,    0, 0, 0, 0,    0x40, 0x51};
    std::vector<std::string> lines;
    DiskDevice::LogSenseInfo(sense, 32, lines);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Sense Information : ");
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find("Aborted Command"), std::string::npos) << all;
    EXPECT_NE(all.find("72 0b 00 1d"), std::string::npos) << all;   // the raw bytes
    for (const auto& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos);
    MessageList replies;
    DiskDevice::AddReplies(replies, lines, ReplyRed);
    EXPECT_TRUE(lines.empty());
}

// The IDENTIFY acceptance rule in both forms. The register form (IDE and ATA routes) accepts an
// ERR on IDENTIFY when a signed block with a good checksum came back; the SCSI form (SCSI,
// CMD_IDE and LSILOGIC routes, which learn no registers) accepts only a signed block.
TEST(RouteIdentifyRule, RegisterAndScsiForms) {
    struct Case {
        const char* block;
        bool signedBlock, goodSum, err;
        bool registerForm, scsiForm;
    };
    const std::vector<Case> cases = {
        {"signed, good sum, ERR clear", true, true, false, true, true},
        {"signed, good sum, ERR set", true, true, true, true, true},
        {"signed, bad sum, ERR clear", true, false, false, false, false},
        {"unsigned, ERR clear", false, true, false, true, false},
        {"unsigned, ERR set", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(512, 0);
        block[20] = 'S';
        if (c.signedBlock) block[510] = 0xA5;
        uint8_t sum = 0;
        for (int i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + block[i]);
        block[511] = static_cast<uint8_t>(-sum + (c.goodSum ? 0 : 1));
        MessageList replies;
        EXPECT_EQ(route::IdentifyPassesRegisterRule(replies, block.data(), 512, c.err), c.registerForm) << c.block;
        EXPECT_EQ(route::IdentifyPassesScsiRule(replies, block.data(), 512), c.scsiForm) << c.block;
        // The checksum line appears exactly when the block is signed.
        EXPECT_EQ(replies.size(), c.signedBlock ? 2u : 0u) << c.block;
    }
}

}  // namespace
