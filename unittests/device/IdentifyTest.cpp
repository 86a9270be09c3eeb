// IDENTIFY: the summary of the data in the read buffer (texts, their edge cases, the world wide
// name, LBAs, security bits, capacity and the summary lines), the retries of the handle form,
// the open retries of the path form, and IDENTIFY over every route against the description.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"

namespace device_test {
namespace {

// An IDENTIFY page built word by word.
struct Page {
    // The page starts as 512 zero bytes, so every word a test does not set reads as zero to
    // IdentifyTable.
    std::vector<uint8_t> b = std::vector<uint8_t>(512, 0);
    // Stores the word little-endian, low byte first: Word(83, 1u << 10) writes 0x00 to b[166] and
    // 0x04 to b[167].
    void Word(int n, uint16_t v) {
        b[2 * n] = static_cast<uint8_t>(v);
        b[2 * n + 1] = static_cast<uint8_t>(v >> 8);
    }
    // An ATA string of `words` words: the text as it reads after the exchange, padded with `pad`.
    void Text(int n, int words, const std::string& text, char pad = ' ') {
        // Each pair of characters is stored swapped within its word (i ^ 1), as ATA strings are;
        // text "SN" at word 10 puts 'S' in b[21] and 'N' in b[20]. Characters past the text's end
        // take `pad`.
        for (int i = 0; i < 2 * words; ++i) {
            const char c = i < static_cast<int>(text.size()) ? text[i] : pad;
            b[2 * n + (i ^ 1)] = static_cast<uint8_t>(c);
        }
    }
};

class IdentifyTableTest : public DeviceTest {
protected:
    // Copies the whole 512-byte page into the device's read buffer and clears the reply list
    // first, so that reply indices in the tests count only this parse's lines.
    uint8_t Parse(const std::vector<uint8_t>& page) {
        std::memcpy(device_->RBuf, page.data(), 512);
        replies_.clear();
        return device_->IdentifyTable(replies_, &identify_);
    }
    std::unique_ptr<DiskDevice> device_ = NewDevice();
    MessageList replies_;
    _IDENTIFY identify_;
};

TEST_F(IdentifyTableTest, SummaryOfASimulatedDrivesPage) {
    sim::DriveConfig cfg;
    cfg.model = "ORBIT S1 256GB";
    cfg.serial = "SN12345678";
    cfg.firmware = "FW010203";
    cfg.sectors = 500118192;
    cfg.worldWideName = 0x5001234567890ABCULL;
    cfg.securityFrozen = true;
    sim::SetProductIdentifier(cfg, "PRD00013");
    sim::AtaDrive drive(cfg);

    // The simulated drive builds the page from the configuration above, so this checks the parser
    // against the simulator's layout rather than a hand-built page.
    ASSERT_EQ(Parse(drive.IdentifyData()), ResultRow::ExecutionPass);
    EXPECT_EQ(identify_.valid, 1);
    EXPECT_EQ(identify_.serialNumber, AnsiString("SN12345678          "));
    EXPECT_EQ(identify_.firmwareRevision, AnsiString("FW010203"));
    EXPECT_EQ(identify_.modelNumber, AnsiString("ORBIT S1 256GB                          "));
    EXPECT_EQ(identify_.vendorName, AnsiString("ORBIT"));
    EXPECT_EQ(identify_.productName, AnsiString("S1 256GB"));
    EXPECT_EQ(identify_.worldWideName, AnsiString("5001234567890ABC"));
    EXPECT_EQ(identify_.productIdentifier, AnsiString("PRD00013"));
    // The 28-bit maximum is 0x0FFFFFFF here although the drive has more sectors; the larger count
    // shows only in the 48-bit field.
    EXPECT_EQ(identify_.maxLba28, 0x0FFFFFFFu);
    EXPECT_EQ(identify_.maxLba48, 500118192u);
    EXPECT_EQ(identify_.supports48Bit, 1);
    EXPECT_EQ(identify_.securitySupportedW82, 1);
    EXPECT_EQ(identify_.securitySupported, 1);
    EXPECT_EQ(identify_.securityFrozen, 1);
    EXPECT_EQ(identify_.securityEnabled, 0);
    // 500,118,192 sectors of 512 bytes are 256,060,514,304 bytes; the expected 256 matches a whole
    // count of 10^9-byte units, as do the other capacities in this file.
    EXPECT_EQ(identify_.capacityGB, 256);
    EXPECT_EQ(identify_.nonRotating, 1);
    // The summary's data pointer is the read buffer itself, not a copy of it.
    EXPECT_EQ(device_->IdentifyData, device_->RBuf);
    EXPECT_EQ(device_->GetModelNumber(), identify_.modelNumber);
    EXPECT_EQ(device_->GetFirmwareRevision(), AnsiString("FW010203"));
    EXPECT_EQ(device_->GetVendorName(), AnsiString("ORBIT"));
    EXPECT_EQ(device_->GetProductName(), AnsiString("S1 256GB"));

    // The expected summary lines in order; the 48-bit maximum prints as sixteen hex digits,
    // 0x1DCF32B0 being 500,118,192.
    const char* lines[] = {
        "Serial Number     : SN12345678          ",
        "Firmware Revision : FW010203",
        "Model Number      : ORBIT S1 256GB                          ",
        "  World Wide Name : 5001234567890ABC",
        "  28-bit Command Max Lba : 0x0FFFFFFF",
        "48-bit Command Supported : Yes",
        "  48-bit Command Max Lba : 0x000000001DCF32B0",
        "                Disk Qty : 256 GB",
    };
    // Exactly eight lines, every one in aqua, and no other lines.
    ASSERT_EQ(replies_.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(replies_[i].Text, AnsiString(lines[i]));
        EXPECT_EQ(replies_[i].Colour, ReplyAqua);
    }
}

TEST_F(IdentifyTableTest, SerialNumberRule) {
    struct Case {
        std::string raw;   // the serial as it reads after the exchange
        char pad;
        const char* expected;
    };
    // Each expected serial is twenty characters, the ten words the field spans, with padding kept;
    // a rejected serial gives an empty string.
    const Case cases[] = {
        {"SN12345678", ' ', "SN12345678          "},
        // 1st and 3rd characters blank, 2nd and 4th letters: taken.
        {" A B1234", ' ', " A B1234            "},
        // 2nd character (data byte 20) blank: no serial number.
        {"X YZ1234", ' ', ""},
        {"ABC-1234", ' ', ""},
        // Right-justified serial numbers lead with blanks: no serial number either.
        {"        1234567890AB", ' ', ""},
        // NUL padding and odd bytes become '?'.
        {"AB12", '\0', "AB12????????????????"},
        {std::string("AB12\x01\xFE", 6), ' ', "AB12??              "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        Page p;
        // The serial number occupies words 10 to 19, twenty characters.
        p.Text(10, 10, c.raw, c.pad);
        ASSERT_EQ(Parse(p.b), ResultRow::ExecutionPass);
        EXPECT_EQ(identify_.serialNumber, AnsiString(c.expected));
        EXPECT_EQ(replies_[0].Text, AnsiString("Serial Number     : ") + c.expected);
    }
}

TEST_F(IdentifyTableTest, ModelNumberAndItsVendorAndProduct) {
    struct Case {
        std::string raw;
        char pad;
        const char* model;
        const char* vendor;
        const char* product;
    };
    // Exactly forty characters with no blank at all, so no vendor can be split off and the whole
    // model becomes the product.
    const std::string full40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD";
    const Case cases[] = {
        {"ORBIT S1 256GB", ' ', "ORBIT S1 256GB                          ", "ORBIT", "S1 256GB"},
        // A model without an inner blank: the padding makes it the vendor.
        {"MODELX", ' ', "MODELX                                  ", "MODELX", ""},
        {full40, ' ', "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD", "", full40.c_str()},
        {" LEAD  TRAIL", ' ', " LEAD  TRAIL                            ", "", "LEAD  TRAIL"},
        {"", ' ', "                                        ", "", ""},
        // Control and odd bytes become '?'; NUL padding too, so no blank is left.
        {std::string("AB\x07" "C D\x7F", 7), ' ', "AB?C D?                                 ", "AB?C", "D?"},
        {"NULPAD", '\0', "NULPAD??????????????????????????????????", "",
         "NULPAD??????????????????????????????????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        Page p;
        // The model number occupies words 27 to 46, forty characters.
        p.Text(27, 20, c.raw, c.pad);
        ASSERT_EQ(Parse(p.b), ResultRow::ExecutionPass);
        EXPECT_EQ(identify_.modelNumber, AnsiString(c.model));
        EXPECT_EQ(identify_.vendorName, AnsiString(c.vendor));
        EXPECT_EQ(identify_.productName, AnsiString(c.product));
    }
}

TEST_F(IdentifyTableTest, FirmwareAndProductIdentifierEndAtTheFirstZero) {
    Page p;
    // Firmware occupies words 23 to 26; the zero after "FW1" must end the text, and the "XYZW"
    // after it must not appear.
    p.Text(23, 4, std::string("FW1\0XYZW", 8));
    const char product[8] = {'P', 'R', 'D', '0', 0, 'Z', 'Z', 'Z'};
    // Bytes 340 to 347 hold the product identifier, copied raw without the in-word swap; reading
    // stops at the zero after "PRD0".
    std::memcpy(&p.b[340], product, 8);   // not exchanged
    ASSERT_EQ(Parse(p.b), ResultRow::ExecutionPass);
    EXPECT_EQ(identify_.firmwareRevision, AnsiString("FW1"));
    EXPECT_EQ(identify_.productIdentifier, AnsiString("PRD0"));
    EXPECT_EQ(replies_[1].Text, AnsiString("Firmware Revision : FW1"));
}

TEST_F(IdentifyTableTest, WorldWideNameReadsAsTheNameItself) {
    Page p;
    // Words 108 to 111 print in word order as four hex digits each: 5000, C500, 1234, ABCD.
    const uint16_t words[4] = {0x5000, 0xC500, 0x1234, 0xABCD};
    for (int i = 0; i < 4; ++i) p.Word(108 + i, words[i]);
    ASSERT_EQ(Parse(p.b), ResultRow::ExecutionPass);
    EXPECT_EQ(identify_.worldWideName, AnsiString("5000C5001234ABCD"));
    // The same text is also kept on the device, not only in the summary.
    EXPECT_EQ(device_->WorldWideName, AnsiString("5000C5001234ABCD"));
}

TEST_F(IdentifyTableTest, SecurityBitsEachFromItsWord) {
    struct Case {
        int word, bit;
        // A pointer to member lets each case name the one summary field its bit must set.
        uint8_t _IDENTIFY::*field;
    };
    const Case cases[] = {
        {82, 1, &_IDENTIFY::securitySupportedW82}, {128, 0, &_IDENTIFY::securitySupported},
        {85, 1, &_IDENTIFY::securityEnabledW85},   {128, 1, &_IDENTIFY::securityEnabled},
        {128, 2, &_IDENTIFY::securityLocked},      {128, 3, &_IDENTIFY::securityFrozen},
        {128, 4, &_IDENTIFY::securityCountExpired}, {128, 8, &_IDENTIFY::securityLevelMaximum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " bit " << c.bit);
        Page p;
        // Only this case's single bit is set in the whole page.
        p.Word(c.word, static_cast<uint16_t>(1u << c.bit));
        // Cleared before each parse, so a field still set by the previous case cannot pass this
        // one.
        identify_ = _IDENTIFY();
        ASSERT_EQ(Parse(p.b), ResultRow::ExecutionPass);
        // Each field is checked against every case: only the field of the current case may be 1,
        // so a bit read from the wrong word or position fails.
        for (const Case& other : cases) EXPECT_EQ(identify_.*(other.field), &other == &c ? 1 : 0);
    }
}

TEST_F(IdentifyTableTest, CapacityFromTheLbaOfTheSupportedCommandSet) {
    Page p48;
    // Bit 10 of word 83 announces 48-bit command support.
    p48.Word(83, 1u << 10);
    // Words 60 and 61, low word first, give the 28-bit maximum 0x0FFFFFFF.
    p48.Word(60, 0xFFFF);
    p48.Word(61, 0x0FFF);
    // Words 100 and 101 hold the 48-bit sector count, low word first; 488,397,168 times 512 gives
    // the byte count in the trailing comment.
    p48.Word(100, 488397168 & 0xFFFF);   // 250,059,350,016 bytes
    p48.Word(101, 488397168 >> 16);
    // Word 217 of 1 marks the drive as non-rotating; the 7200 written below clears that.
    p48.Word(217, 1);
    ASSERT_EQ(Parse(p48.b), ResultRow::ExecutionPass);
    EXPECT_EQ(identify_.capacityGB, 250);
    EXPECT_EQ(identify_.nonRotating, 1);
    EXPECT_EQ(IdentifyCapacityBytes(identify_), 250059350016u);
    // A summary no IDENTIFY has filled announces nothing.
    EXPECT_EQ(IdentifyCapacityBytes(_IDENTIFY{}), 0u);
    EXPECT_EQ(replies_[5].Text, AnsiString("48-bit Command Supported : Yes"));
    // 0x1D1C5970 is 488,397,168, the count written into words 100 and 101.
    EXPECT_EQ(replies_[6].Text, AnsiString("  48-bit Command Max Lba : 0x000000001D1C5970"));
    EXPECT_EQ(replies_[7].Text, AnsiString("                Disk Qty : 250 GB"));

    // Copies the page and clears only the 48-bit bit, so the capacity must come from the 28-bit
    // maximum even though words 100 and 101 still hold a count.
    Page p28 = p48;
    p28.Word(83, 0);
    p28.Word(217, 7200);
    ASSERT_EQ(Parse(p28.b), ResultRow::ExecutionPass);
    EXPECT_EQ(identify_.supports48Bit, 0);
    EXPECT_EQ(identify_.maxLba28, 0x0FFFFFFFu);
    // 268,435,455 sectors of 512 bytes are 137,438,952,960 bytes, hence 137.
    EXPECT_EQ(identify_.capacityGB, 137);   // 268,435,455 sectors
    EXPECT_EQ(IdentifyCapacityBytes(identify_), uint64_t{0x0FFFFFFF} * 512);
    EXPECT_EQ(identify_.nonRotating, 0);
    EXPECT_EQ(replies_[4].Text, AnsiString("  28-bit Command Max Lba : 0x0FFFFFFF"));
    EXPECT_EQ(replies_[5].Text, AnsiString("48-bit Command Supported : No"));

    // The whole 48-bit range, in 64-bit arithmetic.
    Page huge;
    huge.Word(83, 1u << 10);
    // Words 100 to 102 at 0xFFFF give 0xFFFFFFFFFFFF sectors; times 512 that is
    // 144,115,188,075,855,360 bytes, far beyond 32 bits, and 144,115,188 whole units of 10^9.
    for (int w = 100; w <= 102; ++w) huge.Word(w, 0xFFFF);
    ASSERT_EQ(Parse(huge.b), ResultRow::ExecutionPass);
    EXPECT_EQ(replies_[6].Text, AnsiString("  48-bit Command Max Lba : 0x0000FFFFFFFFFFFF"));
    EXPECT_EQ(replies_[7].Text, AnsiString("                Disk Qty : 144115188 GB"));
    EXPECT_EQ(identify_.capacityGB, 144115188);
}

// Word 106 announces the logical sector size only when it is valid (bit 14 set, bit 15 clear)
// and bit 12 is set; words 117-118 count it in 16-bit words.
TEST_F(IdentifyTableTest, CapacityCountsTheLogicalSectorSizeThatWord106Announces) {
    struct Case {
        uint16_t w106, w117, w118;
        uint32_t sectorBytes;
        int32_t capacityGB;
    };
    // 62,514,774 sectors: at 4096 bytes they make 256,060,514,304 bytes (256); at 512 they make
    // 32,007,564,288 (32); a word 118 of 1 counts 65,536 words, 131,072 bytes a sector, about
    // 8,193 times 10^9 bytes.
    const Case cases[] = {
        {0x5000, 2048, 0, 4096, 256},    // 62,514,774 sectors of 4096 bytes
        {0x4000, 2048, 0, 512, 32},      // bit 12 clear: words 117-118 say nothing
        {0x1000, 2048, 0, 512, 32},      // not valid: bit 14 clear
        {0xD000, 2048, 0, 512, 32},      // not valid: bit 15 set
        {0x5000, 0, 0, 512, 32},         // no size: the classic 512
        {0x5000, 0, 1, 131072, 8193},    // words 117-118 as one 32-bit count of words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.w106 << " " << c.w117 << " " << c.w118);
        Page p;
        // Every case announces 48-bit support so that words 100 and 101 give the sector count.
        p.Word(83, 1u << 10);
        p.Word(100, 62514774 & 0xFFFF);
        p.Word(101, 62514774 >> 16);
        p.Word(106, c.w106);
        p.Word(117, c.w117);
        p.Word(118, c.w118);
        ASSERT_EQ(Parse(p.b), ResultRow::ExecutionPass);
        EXPECT_EQ(identify_.logicalSectorBytes, c.sectorBytes);
        EXPECT_EQ(identify_.capacityGB, c.capacityGB);
        // The byte count is the sector count times whichever sector size the case expects, so the
        // same sector size feeds both capacity figures.
        EXPECT_EQ(IdentifyCapacityBytes(identify_), uint64_t{62514774} * c.sectorBytes);
    }
}

// A null summary pointer makes IdentifyTable fail with ExceptionOccur and one red line; Pos is
// 1-based, so 1 means the text starts with that prefix.
TEST_F(IdentifyTableTest, WithoutASummaryToFillItTakesTheExceptionPath) {
    Page p;
    std::memcpy(device_->RBuf, p.b.data(), 512);
    EXPECT_EQ(device_->IdentifyTable(replies_, nullptr), ResultRow::ExceptionOccur);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].Colour, ReplyRed);
    EXPECT_EQ(replies_[0].Text.Pos("DiskDevice-IdentifyTable Exception Error : Error Code : <"), 1);
    // The same text is also recorded as the device's last error.
    EXPECT_EQ(device_->LastError.Text, replies_[0].Text);
}

// The buffer text reads at most eight bytes and stops at the first byte of 0x80 or above, which it
// overwrites with zero while leaving the bytes after it untouched.
TEST_F(IdentifyTableTest, BufferTextStopsAtAHighByteWhichItClears) {
    const uint8_t bytes[8] = {0x41, 0x42, 0x43, 0x80, 0x44, 0, 0, 0};
    std::memcpy(device_->RBuf, bytes, 8);
    EXPECT_EQ(device_->GetBufferText(), AnsiString("ABC"));
    EXPECT_EQ(device_->RBuf[3], 0);
    EXPECT_EQ(device_->RBuf[4], 0x44);
    EXPECT_EQ(device_->BufferText, AnsiString("ABC"));

    // Ten letters with no zero among them give only the first eight.
    std::memcpy(device_->RBuf, "ABCDEFGHIJ", 10);   // no zero among the first eight
    EXPECT_EQ(device_->GetBufferText(), AnsiString("ABCDEFGH"));
    // A high first byte gives an empty text.
    device_->RBuf[0] = 0xC1;
    EXPECT_EQ(device_->GetBufferText(), AnsiString(""));
}

// ---- IDENTIFY through the drive ----

class IdentifyCommandTest : public DeviceTest {
protected:
    // Each test starts with the fixture's default drive open.
    void SetUp() override { OpenDrive(); }
    // Closes the current drive before switching machines and reopens afterwards, so that handle_
    // refers to the disk of the new machine.
    void Use(const sim::MachineBuilder& builder) {
        Close();
        UseMachine(builder);
        OpenDrive();
    }
    // Disk 0's simulated drive; its command log counts how many commands actually reached it.
    sim::AtaDrive& Drive() { return Machine().FindDisk(0)->Drive(); }
    // Lines of one colour whose text begins with `head`.
    size_t Count(const char* head, int32_t colour) const {
        // Counts lines of exactly this colour whose text begins with `head`; Pos returns 1 only
        // for a match at the start.
        size_t n = 0;
        for (const auto& r : replies_) n += r.Colour == colour && r.Text.Pos(head) == 1;
        return n;
    }
    // Returns replies_.size() when nothing matches, so a test can assert absence with EXPECT_EQ
    // against the size and presence with ASSERT_LT.
    size_t IndexOf(const AnsiString& text, size_t from = 0) const {
        for (size_t i = from; i < replies_.size(); ++i)
            if (replies_[i].Text == text) return i;
        return replies_.size();
    }

    std::unique_ptr<DiskDevice> device_ = NewDevice();
    MessageList replies_;
    _IDENTIFY identify_;
    RouteTail route_;   // ATA direct
    // Eight-byte task file buffers handed to the route tail by the route tests.
    uint8_t prevOut_[8] = {}, curOut_[8] = {};
};

// The fault answers IDENTIFY (opcode 0xEC) without data for `times` commands; the tests pass -1
// for a drive that never answers.
sim::Fault MissingIdentify(int times) {
    sim::Fault f;
    f.kind = "no-data";
    f.opcode = 0xEC;
    f.remaining = times;
    return f;
}

// A drive of 4096-byte logical sectors announces them in words 106 and 117-118: its capacity
// counts its own sectors, not 512-byte ones.
TEST_F(IdentifyCommandTest, AFourKibibyteSectorDriveShowsItsTrueSize) {
    sim::DriveConfig cfg;
    cfg.sectors = 62514774;   // 256,060,514,304 bytes
    cfg.logicalSectorSize = 4096;
    sim::MachineBuilder builder;
    builder.Disk(0, sim::BusType::Sata, cfg);
    Use(builder);
    // Every test here sets the route's OS version to 11 before calling Identify.
    route_.osVersion = 11;
    ASSERT_EQ(device_->Identify(AnsiString("\\\\.\\PhysicalDrive0"), replies_, route_, &identify_),
              ResultRow::ExecutionPass);
    EXPECT_EQ(identify_.maxLba48, cfg.sectors);
    EXPECT_EQ(identify_.logicalSectorBytes, 4096u);
    EXPECT_EQ(identify_.capacityGB, 256);
    EXPECT_EQ(IdentifyCapacityBytes(identify_), 256060514304u);
    // The capacity line is the summary's last line.
    EXPECT_EQ(replies_.back().Text, AnsiString("                Disk Qty : 256 GB"));
}

// A fault that fails k times: retry lines, result lines of the failed retries, empty lines.
TEST_F(IdentifyCommandTest, RetriesOfADriveThatFailsKTimes) {
    struct Case {
        int failures;
        uint8_t result;
        size_t retries, resultLines, blanks, commands;
    };
    // At most four commands reach the drive: the first attempt and three retries. Each retry
    // writes a yellow count line and a yellow blank line, and only failed retries add a red result
    // line, so three failures give two; after four failures Identify returns 41.
    const Case cases[] = {
        {0, ResultRow::ExecutionPass, 0, 0, 0, 1},
        {1, ResultRow::ExecutionPass, 1, 0, 1, 2},
        {3, ResultRow::ExecutionPass, 3, 2, 3, 4},   // the last attempt answers
        {4, 41, 3, 3, 3, 4},
        {5, 41, 3, 3, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        // Zero failures uses a machine without any fault.
        if (c.failures > 0) {
            Use(OneDiskMachine().DiskFault(0, MissingIdentify(c.failures)));
        } else {
            Use(OneDiskMachine());
        }
        replies_.clear();
        identify_ = _IDENTIFY();
        route_.osVersion = 11;
        EXPECT_EQ(device_->Identify(handle_, replies_, route_, &identify_), c.result);
        EXPECT_EQ(Count("Identify Retry Count : ", ReplyYellow), c.retries);
        EXPECT_EQ(Count("IOCTL_ATA_PASS_THROUGH_DIRECT - Data Missing - Error Code = F504", ReplyRed),
                  c.resultLines);
        size_t blanks = 0;
        for (const auto& r : replies_) blanks += r.Text.IsEmpty() && r.Colour == ReplyYellow;
        EXPECT_EQ(blanks, c.blanks);
        EXPECT_EQ(Drive().CommandLog().size(), c.commands);
        // The summary is marked valid only when a command answered.
        EXPECT_EQ(identify_.valid, c.result == ResultRow::ExecutionPass ? 1 : 0);
        if (c.result == ResultRow::ExecutionPass) {
            EXPECT_EQ(replies_.back().Text.Pos("                Disk Qty : "), 1);
        }
    }
}

TEST_F(IdentifyCommandTest, OneFailureThenTheAnswer) {
    Use(OneDiskMachine().DiskFault(0, MissingIdentify(1)));
    route_.osVersion = 11;
    ASSERT_EQ(device_->Identify(handle_, replies_, route_, &identify_), ResultRow::ExecutionPass);
    // The order expected after one failure: the retry line, then a yellow blank line, then the
    // summary starting with the serial line.
    const size_t retry = IndexOf("Identify Retry Count : 1");
    ASSERT_LT(retry, replies_.size());
    EXPECT_EQ(replies_[retry].Colour, ReplyYellow);
    const size_t blank = IndexOf("", retry);
    ASSERT_LT(blank, replies_.size());
    EXPECT_EQ(replies_[blank].Colour, ReplyYellow);
    EXPECT_EQ(replies_[blank + 1].Text.Pos("Serial Number     : "), 1);
    EXPECT_EQ(Count("IOCTL_", ReplyRed), 0u);   // the successful retry writes no result line
    EXPECT_EQ(Drive().CommandLog().size(), 2u);
}

TEST_F(IdentifyCommandTest, FourFailuresLeaveTheSummaryAsItWas) {
    Use(OneDiskMachine().DiskFault(0, MissingIdentify(-1)));
    identify_.serialNumber = "KEPT";
    route_.osVersion = 11;
    // The virtual clock moves less than a second across four attempts, so the handle form retries
    // without waiting.
    const int64_t before = clock_->Counter();
    EXPECT_EQ(device_->Identify(handle_, replies_, route_, &identify_), 41);
    EXPECT_LT(double(clock_->Counter() - before) / sim::kCounterFrequency, 1.0);   // no wait between attempts
    // Retry 3 comes before the third result line.
    EXPECT_LT(IndexOf("Identify Retry Count : 3"),
              IndexOf("IOCTL_ATA_PASS_THROUGH_DIRECT - Data Missing - Error Code = F504",
                      IndexOf("Identify Retry Count : 3")));
    EXPECT_EQ(identify_.valid, 0);
    // A failed Identify leaves the caller's summary as it was: the serial set before the call is
    // still there.
    EXPECT_EQ(identify_.serialNumber, AnsiString("KEPT"));
    EXPECT_EQ(Drive().CommandLog().size(), 4u);
}

// Error 5 on every open: four open attempts each write a red error line, then a retry count line
// and a red device path line, six lines in all; three waits of three seconds give the 9 to 10
// seconds measured on the virtual clock.
TEST_F(IdentifyCommandTest, PathFormRetriesTheOpenThreeTimesThreeSecondsApart) {
    sim::Fault open;
    open.kind = "open";
    open.error = 5;   // access denied
    Close();
    UseMachine(OneDiskMachine().DiskFault(0, open));
    route_.osVersion = 11;
    const int64_t before = clock_->Counter();
    EXPECT_EQ(device_->Identify(AnsiString("\\\\.\\PhysicalDrive0"), replies_, route_, &identify_),
              ResultRow::OpenDeviceFailed);
    const double waited = double(clock_->Counter() - before) / sim::kCounterFrequency;
    EXPECT_GE(waited, 9.0);
    EXPECT_LT(waited, 10.0);
    ASSERT_EQ(replies_.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(replies_[i].Text.Pos("CreateFile Error Code : <5> -- "), 1);
        EXPECT_EQ(replies_[i].Colour, ReplyRed);
    }
    EXPECT_EQ(replies_[4].Text, AnsiString("CreateFile Retry Count : 3"));
    EXPECT_EQ(replies_[5].Text, AnsiString("Device Path : \\\\.\\PhysicalDrive0"));
    EXPECT_EQ(replies_[5].Colour, ReplyRed);
    // No handle stays open after the failed opens.
    EXPECT_EQ(win32::testing::OpenHandleCount(), 0u);
}

TEST_F(IdentifyCommandTest, PathFormEmptiesTheListOnceOpenAndClosesTheDevice) {
    sim::Fault open;
    open.kind = "open";
    // With remaining at 2, the first two opens fail and the third succeeds.
    open.error = 32;   // sharing violation, twice
    open.remaining = 2;
    Close();
    UseMachine(OneDiskMachine().DiskFault(0, open));
    replies_.push_back(_MESSAGE_REPLY{"earlier line", ReplyWhite});
    route_.osVersion = 11;
    ASSERT_EQ(device_->Identify(AnsiString("\\\\.\\PhysicalDrive0"), replies_, route_, &identify_),
              ResultRow::ExecutionPass);
    // The earlier line and the failed opens' lines are gone; the command's lines and the
    // summary remain.
    EXPECT_EQ(IndexOf("earlier line"), replies_.size());
    EXPECT_EQ(Count("CreateFile ", ReplyRed), 0u);
    ASSERT_GE(replies_.size(), 8u);
    // The summary's eight lines end the list, the serial line first among them.
    EXPECT_EQ(replies_[replies_.size() - 8].Text.Pos("Serial Number     : "), 1);
    EXPECT_EQ(identify_.valid, 1);
    EXPECT_EQ(win32::testing::OpenHandleCount(), 0u);
}

// IDENTIFY over every route gives the summary that the description holds.
struct IdentifyRoute {
    const char* name;
    sim::BusType bus;
    bool xp;
    RouteTail tail;
};

// Builds a route tail from the OS version and the four route flags.
RouteTail Tail(uint32_t os, int buffered, int isScsi, int usbOrSas, int raid) {
    RouteTail t;
    t.osVersion = os;
    t.buffered = buffered;
    t.isScsi = isScsi;
    t.isUsbOrSas = usbOrSas;
    t.isRaid = raid;
    return t;
}

// Lets test output show a case's name instead of its raw bytes.
void PrintTo(const IdentifyRoute& rc, std::ostream* out) { *out << rc.name; }

class IdentifyRouteTest : public IdentifyCommandTest, public ::testing::WithParamInterface<IdentifyRoute> {};

TEST_P(IdentifyRouteTest, SummaryEqualsTheDescription) {
    const IdentifyRoute& rc = GetParam();
    sim::DriveConfig cfg;
    cfg.model = "ORBIT S2 512";
    cfg.serial = "ORB0000451";
    cfg.firmware = "S2R01";
    cfg.sectors = 1000215216;
    cfg.worldWideName = 0x5002538E40A1B2C3ULL;
    cfg.securityFrozen = true;
    cfg.rotationRate = 1;
    sim::MachineBuilder builder;
    // The XP routes run on a machine reporting Windows 5.1, build 2600.
    if (rc.xp) builder.Version(5, 1, 2600, "Service Pack 3");
    builder.Disk(0, rc.bus, cfg);
    Close();
    UseMachine(builder);

    RouteTail tail = rc.tail;
    // A SCSI address of all zeros except its length, passed in the route tail.
    SCSI_ADDRESS address{sizeof(SCSI_ADDRESS), 0, 0, 0, 0};
    tail.scsiAddress = &address;
    tail.previousTaskFileOut = prevOut_;
    tail.currentTaskFileOut = curOut_;
    // The path form opens the device itself, so each route is tested through open, command and
    // close.
    ASSERT_EQ(device_->Identify(AnsiString("\\\\.\\PhysicalDrive0"), replies_, tail, &identify_),
              ResultRow::ExecutionPass);
    EXPECT_EQ(identify_.valid, 1);
    EXPECT_EQ(identify_.modelNumber.TrimRight(), AnsiString(cfg.model));
    EXPECT_EQ(identify_.serialNumber.TrimRight(), AnsiString(cfg.serial));
    EXPECT_EQ(identify_.firmwareRevision.TrimRight(), AnsiString(cfg.firmware));
    EXPECT_EQ(identify_.worldWideName, AnsiString("5002538E40A1B2C3"));
    EXPECT_EQ(identify_.maxLba28, 0x0FFFFFFFu);
    EXPECT_EQ(identify_.maxLba48, cfg.sectors);
    EXPECT_EQ(identify_.supports48Bit, 1);
    EXPECT_EQ(identify_.securitySupported, 1);
    EXPECT_EQ(identify_.securityFrozen, 1);
    EXPECT_EQ(identify_.securityEnabled, 0);
    // 1,000,215,216 sectors of 512 bytes are 512,110,190,592 bytes, hence 512.
    EXPECT_EQ(identify_.capacityGB, 512);
    EXPECT_EQ(identify_.nonRotating, 1);
    // Every route sends exactly one command to the drive.
    EXPECT_EQ(Drive().CommandLog().size(), 1u);
}

// The last argument names each instantiated test after its route, such as
// Routes/IdentifyRouteTest.SummaryEqualsTheDescription/AtaDirect.
INSTANTIATE_TEST_SUITE_P(
    Routes, IdentifyRouteTest,
    ::testing::Values(IdentifyRoute{"AtaBuffered", sim::BusType::Sata, false, Tail(11, 1, 0, 0, 0)},
                      IdentifyRoute{"AtaDirect", sim::BusType::Sata, false, Tail(11, 0, 0, 0, 0)},
                      IdentifyRoute{"Ide", sim::BusType::Ide, true, Tail(5, 0, 0, 0, 0)},
                      IdentifyRoute{"ScsiBuffered", sim::BusType::Usb, false, Tail(11, 1, 0, 1, 0)},
                      IdentifyRoute{"ScsiDirect", sim::BusType::Sas, false, Tail(11, 0, 0, 1, 0)},
                      IdentifyRoute{"CmdIde", sim::BusType::Scsi, false, Tail(11, 0, 1, 0, 0)},
                      IdentifyRoute{"LsiLogic", sim::BusType::Raid, false, Tail(11, 0, 0, 0, 1)}),
    [](const ::testing::TestParamInfo<IdentifyRoute>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace device_test
