// The simulated ATA drive: IDENTIFY, medium commands, S.M.A.R.T. and unsupported commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>

#include "DriveTestUtil.h"
#include "platform/sim/AtaDrive.h"
#include "platform/sim/Clock.h"
#include "unittests/support/TempFolder.h"

using namespace sim;
using namespace simtest;

namespace {

// Other DriveConfig fields keep their defaults. Tests change only what they examine.
DriveConfig SmallDrive(uint64_t sectors = 4096) {
    DriveConfig c;
    c.model = "KORVANE TEST DRIVE";
    c.serial = "KV0001";
    c.firmware = "KV1R0001";
    c.sectors = sectors;
    return c;
}

// Each 16-bit IDENTIFY word stores its first character in the high byte, so each word's two bytes
// are emitted odd then even. For example, word 27 yields id[55] then id[54].
std::string AtaText(const std::vector<uint8_t>& id, int firstWord, int words) {
    std::string s;
    for (int w = firstWord; w < firstWord + words; ++w) {
        s += static_cast<char>(id[2 * w + 1]);
        s += static_cast<char>(id[2 * w]);
    }
    return s;
}

// The command uses LBA 0, count 0 and an incoming 512-byte zeroed buffer. The reply is copied out
// only when the caller asks for it.
std::vector<uint8_t> Identify(AtaDrive& drive, AtaReply* reply = nullptr) {
    std::vector<uint8_t> buf(512, 0);
    AtaReply r = drive.Execute(Command(ata::kIdentify, 0, 0, DataDir::In, &buf));
    if (reply != nullptr) *reply = r;
    return buf;
}

}  // namespace

TEST(AtaDriveIdentify, WordsFollowTheDescription) {
    // 0x123456789 sectors exceeds the 28-bit limit. Words 60-61 therefore show the cap 0x0FFFFFFF,
    // while the four 48-bit words 100-103 carry the whole count.
    DriveConfig c = SmallDrive(0x123456789ULL);
    c.worldWideName = 0x50A5EED000001A2BULL;
    c.rotationRate = 7200;
    c.eraseTimeMinutes = 86;
    SetProductIdentifier(c, "KS3A0256");
    AtaDrive drive(c);
    AtaReply reply;
    const std::vector<uint8_t> id = Identify(drive, &reply);

    EXPECT_EQ(Status(reply), ata::kStatusGood);
    EXPECT_EQ(reply.bytesTransferred, 512u);
    EXPECT_EQ(AtaText(id, 27, 20), "KORVANE TEST DRIVE                      ");
    EXPECT_EQ(AtaText(id, 10, 10), "KV0001              ");
    EXPECT_EQ(AtaText(id, 23, 4), "KV1R0001");
    // 28-bit capacity is capped, 48-bit capacity is whole, word 83 bit 10 says 48-bit.
    EXPECT_EQ(Word(id, 60) | Word(id, 61) << 16, 0x0FFFFFFF);
    EXPECT_EQ(uint64_t{Word(id, 100)} | uint64_t{Word(id, 101)} << 16 | uint64_t{Word(id, 102)} << 32 |
                  uint64_t{Word(id, 103)} << 48,
              0x123456789ULL);
    EXPECT_TRUE(Word(id, 83) & 0x0400);
    // World wide name: word 108 holds the most significant 16 bits.
    EXPECT_EQ(Word(id, 108), 0x50A5);
    // Word 111 holds the least significant 16 bits of the name. Together with word 108, this shows
    // the name is spread over words 108-111 from high to low.
    EXPECT_EQ(Word(id, 111), 0x1A2B);
    // The product identifier sits at byte 340, which is word 170. Unlike the strings AtaText
    // reads, its bytes are in plain order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&id[340]), 8), "KS3A0256");
    EXPECT_EQ(Word(id, 217), 7200);
    EXPECT_EQ(Word(id, 89), 86);
    // Security supported, not enabled: word 82 bit 1, word 85 bit 1 clear, word 128 bit 0.
    EXPECT_TRUE(Word(id, 82) & 0x0002);
    EXPECT_FALSE(Word(id, 85) & 0x0002);
    EXPECT_EQ(Word(id, 128), 0x0001);
    // Here bit 12 is clear; with 4096-byte sectors the word becomes 0x5000, as FourKibibyteSectors
    // checks.
    EXPECT_EQ(Word(id, 106), 0x4000);
    // Signature and checksum: the 512 bytes sum to 0 modulo 256.
    EXPECT_EQ(id[510], 0xA5);
    EXPECT_EQ(std::accumulate(id.begin(), id.end(), 0u) % 256, 0u);
    // IdentifyData returns the same page the command transferred.
    EXPECT_EQ(id, drive.IdentifyData());
}

TEST(AtaDriveIdentify, SmallDriveUnsignedAndWithout48Bit) {
    // 1000 sectors fits in 28 bits, so word 60 holds it directly and the 48-bit words stay zero.
    // Without security, word 128 is zero; unsigned, word 255 is zero.
    DriveConfig c = SmallDrive(1000);
    c.supports48 = false;
    c.identifySigned = false;
    c.securitySupported = false;
    AtaDrive drive(c);
    const std::vector<uint8_t> id = Identify(drive);
    EXPECT_EQ(Word(id, 60), 1000);
    EXPECT_EQ(Word(id, 100), 0);
    EXPECT_FALSE(Word(id, 83) & 0x0400);
    EXPECT_EQ(Word(id, 128), 0);
    EXPECT_FALSE(Word(id, 82) & 0x0002);
    EXPECT_EQ(Word(id, 255), 0);
}

// The words describe one consistent drive: NOP supported and enabled alike, S.M.A.R.T. enabled as
// it is, exactly one DMA mode selected and supported, world wide name support only with a name.
TEST(AtaDriveIdentify, WordsAgreeWithEachOther) {
    DriveConfig named = SmallDrive();
    DriveConfig unnamed = SmallDrive();
    // The second drive lacks a name and has S.M.A.R.T. disabled, so each check below is seen in
    // both states.
    unnamed.worldWideName = 0;
    unnamed.smartEnabled = false;
    for (const DriveConfig& c : {named, unnamed}) {
        SCOPED_TRACE(c.worldWideName);
        AtaDrive drive(c);
        const std::vector<uint8_t> id = Identify(drive);
        EXPECT_EQ(Word(id, 85) & 0x4000, Word(id, 82) & 0x4000);
        EXPECT_EQ((Word(id, 85) & 0x0001) != 0, c.smartEnabled);
        EXPECT_EQ(Word(id, 82) & 0x0001, 0x0001);
        // One selected mode over words 63 and 88 (bits 8 and up), and it is a supported one.
        const uint16_t multiword = Word(id, 63), ultra = Word(id, 88);
        // Bits 8 and up of words 63 and 88 mark the selected mode. Their combined popcount must be
        // exactly 1 across both words.
        const int selected = __builtin_popcount(multiword >> 8) + __builtin_popcount(ultra >> 8);
        EXPECT_EQ(selected, 1);
        // Shifting the selected bits down must land on a supported bit. For instance, a selected
        // bit 13 (0x2000 >> 8 = 0x20) requires bit 5 to be set.
        EXPECT_EQ((multiword >> 8) & ~multiword, 0);
        EXPECT_EQ((ultra >> 8) & ~ultra, 0);
        const bool hasName = c.worldWideName != 0;
        EXPECT_EQ((Word(id, 84) & 0x0100) != 0, hasName);
        EXPECT_EQ((Word(id, 87) & 0x0100) != 0, hasName);
        // The truncating casts take the top and bottom 16 bits of the name; for the unnamed drive
        // both are 0.
        EXPECT_EQ(Word(id, 108), static_cast<uint16_t>(c.worldWideName >> 48));
        EXPECT_EQ(Word(id, 111), static_cast<uint16_t>(c.worldWideName));
    }
}

// The drive reports itself as a serial ATA drive: a decoder of the page finds the serial
// transport in word 222 and the signalling speeds in word 76, on every kind of drive.
TEST(AtaDriveIdentify, ReportsTheSerialTransport) {
    DriveConfig small = SmallDrive(1000);
    // This second drive lacks 48-bit support and a signature, so the transport words are checked
    // on a drive unlike the default.
    small.supports48 = false;
    small.identifySigned = false;
    for (const DriveConfig& c : {SmallDrive(), small}) {
        SCOPED_TRACE(c.sectors);
        AtaDrive drive(c);
        const std::vector<uint8_t> id = Identify(drive);
        EXPECT_EQ(Word(id, 222) >> 12, 1) << "transport type: serial";
        EXPECT_EQ(Word(id, 222) & 0x0FFF, 0x003F) << "ATA8-AST to SATA 3.0";
        EXPECT_EQ(Word(id, 76) & 0x0001, 0) << "bit 0 is zero on a serial drive";
        EXPECT_EQ(Word(id, 76) & 0x000E, 0x000E) << "Gen1, Gen2 and Gen3 speeds";
        // Ruling out an all-ones word keeps bits 1-3 being set from passing by accident.
        EXPECT_NE(Word(id, 76), 0xFFFF);
    }
}

TEST(AtaDriveIdentify, DataGoesNowhereWithoutABuffer) {
    AtaDrive drive(SmallDrive());
    // IDENTIFY without a data buffer still succeeds but moves nothing.
    AtaReply r = drive.Execute(NonData(ata::kIdentify));
    EXPECT_EQ(Status(r), ata::kStatusGood);
    EXPECT_EQ(r.bytesTransferred, 0u);
}

TEST(AtaDriveMedia, WrittenSectorsReadBackAndFreshOnesAreZero) {
    AtaDrive drive(SmallDrive());
    std::vector<uint8_t> out(8 * 512);
    // The pattern i * 7 + 1 wraps in uint8_t, so every byte position holds a value that a missed
    // or shifted sector would expose.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);

    struct Case { uint8_t write, read; bool ext; };
    // All four pairs share one drive and rewrite LBA 100-107. Each read covers 99-108: the
    // unwritten LBAs 99 and 108 must read zero despite the 0xEE fill, and the middle eight must
    // equal the data.
    for (const Case& k : {Case{ata::kWriteDma, ata::kReadDma, false}, Case{ata::kWriteDmaExt, ata::kReadDmaExt, true},
                          Case{ata::kWriteSectors, ata::kReadSectors, false},
                          Case{ata::kWriteSectorsExt, ata::kReadSectorsExt, true}}) {
        SCOPED_TRACE(k.write);
        AtaReply w = drive.Execute(Command(k.write, 100, 8, DataDir::Out, &out, k.ext));
        EXPECT_EQ(Status(w), ata::kStatusGood);
        EXPECT_EQ(w.bytesTransferred, out.size());
        std::vector<uint8_t> in(10 * 512, 0xEE);
        AtaReply r = drive.Execute(Command(k.read, 99, 10, DataDir::In, &in, k.ext));
        EXPECT_EQ(Status(r), ata::kStatusGood);
        EXPECT_EQ(r.bytesTransferred, in.size());
        EXPECT_TRUE(std::all_of(in.begin(), in.begin() + 512, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin() + 512));
        EXPECT_TRUE(std::all_of(in.end() - 512, in.end(), [](uint8_t b) { return b == 0; }));
    }
    // Four write/read pairs make 8 logged commands.
    EXPECT_EQ(drive.CommandLog().size(), 8u);
}

TEST(AtaDriveMedia, RangeChecksAndCountZero) {
    // Count 0 means 256 sectors (28-bit) or 65536 (48-bit): a drive of exactly that size takes
    // it at LBA 0 and refuses it at LBA 1 with IDNF.
    std::vector<uint8_t> buf(512);
    {
        // On a 256-sector drive, count 0 read as 256 covers LBA 0-255. From LBA 1 it would end at
        // 256, past the end, so the drive refuses with IDNF and transfers nothing.
        AtaDrive drive(SmallDrive(256));
        EXPECT_EQ(Status(drive.Execute(Command(ata::kReadDma, 0, 0, DataDir::In, &buf))), ata::kStatusGood);
        AtaReply r = drive.Execute(Command(ata::kReadDma, 1, 0, DataDir::In, &buf));
        EXPECT_EQ(Status(r), ata::kStatusError);
        EXPECT_EQ(Error(r), ata::kErrorIdnf);
        EXPECT_EQ(r.bytesTransferred, 0u);
    }
    {
        AtaDrive drive(SmallDrive(65536));
        AtaReply ok = drive.Execute(Command(ata::kReadDmaExt, 0, 0, DataDir::In, &buf, true));
        EXPECT_EQ(Status(ok), ata::kStatusGood);
        EXPECT_EQ(ok.bytesTransferred, 512u);  // the transport offered one sector only
        AtaReply r = drive.Execute(Command(ata::kReadDmaExt, 1, 0, DataDir::In, &buf, true));
        EXPECT_EQ(Error(r), ata::kErrorIdnf);
        // LBA 65536 equals the sector count, the first address past the end.
        AtaReply w = drive.Execute(Command(ata::kWriteDmaExt, 65536, 1, DataDir::Out, &buf, true));
        EXPECT_EQ(Error(w), ata::kErrorIdnf);
    }
}

TEST(AtaDriveMedia, WriteWithTooLittleDataChangesNothing) {
    AtaDrive drive(SmallDrive());
    std::vector<uint8_t> out(512, 0xAB);
    // Two sectors need 1024 bytes but only 512 are supplied. The command aborts, and sector 5 must
    // still read zero through ReadSectors, whose 0xFF prefill proves it was overwritten.
    AtaReply r = drive.Execute(Command(ata::kWriteDma, 5, 2, DataDir::Out, &out));
    EXPECT_EQ(Status(r), ata::kStatusError);
    EXPECT_EQ(Error(r), ata::kErrorAbrt);
    std::vector<uint8_t> sector(512, 0xFF);
    drive.ReadSectors(5, 1, sector.data());
    EXPECT_EQ(sector, std::vector<uint8_t>(512, 0));
}

TEST(AtaDriveMedia, FourKibibyteSectors) {
    DriveConfig c = SmallDrive(1000);
    c.logicalSectorSize = 4096;
    AtaDrive drive(c);
    const std::vector<uint8_t> id = Identify(drive);
    EXPECT_EQ(Word(id, 106), 0x5000);
    // Words 117-118 give the logical sector size in 16-bit words: 2048 words are 4096 bytes.
    EXPECT_EQ(Word(id, 117) | Word(id, 118) << 16, 2048);

    std::vector<uint8_t> out(2 * 4096);
    // Each 4096-byte sector is filled with its index plus 1, so LBA 999, the second sector
    // written, holds all 2s. Reading 2 sectors from 999 would end at 1001 on a 1000-sector drive,
    // hence IDNF.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i / 4096 + 1);
    EXPECT_EQ(drive.Execute(Command(ata::kWriteDmaExt, 998, 2, DataDir::Out, &out, true)).bytesTransferred, out.size());
    std::vector<uint8_t> in(4096);
    drive.ReadSectors(999, 1, in.data());
    EXPECT_EQ(in, std::vector<uint8_t>(4096, 2));
    EXPECT_EQ(Error(drive.Execute(Command(ata::kReadDmaExt, 999, 2, DataDir::In, &out, true))), ata::kErrorIdnf);
}

TEST(AtaDriveMedia, SectorStoreFileKeepsSectorsAcrossDrives) {
    const test_support::TempFolder folder("sim-store");
    const std::string file = (folder / "sectors.img").string();
    std::vector<uint8_t> out(512, 0x5A);
    {
        DriveConfig c = SmallDrive();
        c.storeFile = file;
        AtaDrive drive(c);
        drive.Execute(Command(ata::kWriteDma, 7, 1, DataDir::Out, &out));
    }
    DriveConfig c = SmallDrive();
    c.storeFile = file;
    AtaDrive drive(c);
    std::vector<uint8_t> in(2 * 512, 0xEE);
    drive.Execute(Command(ata::kReadDma, 7, 2, DataDir::In, &in));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    // Only sector 7 was written, so sector 8 lies beyond what the file holds.
    EXPECT_EQ(in[512], 0);  // past the end of the file reads zeros
}

TEST(AtaDriveCommands, UnsupportedCommandsAbort) {
    DriveConfig c = SmallDrive();
    // Without 48-bit support, the extended commands are rejected like the unknown opcodes in the
    // list, while plain FLUSH CACHE still succeeds.
    c.supports48 = false;
    AtaDrive drive(c);
    std::vector<uint8_t> buf(512);
    for (const AtaCommand& cmd : {NonData(0x00), NonData(0xFF), NonData(0xE4), NonData(ata::kFlushCacheExt),
                                  Command(ata::kReadDmaExt, 0, 1, DataDir::In, &buf, true)}) {
        AtaReply r = drive.Execute(cmd);
        EXPECT_EQ(Status(r), 0x51) << int(cmd.current.command);
        EXPECT_EQ(Error(r), 0x04) << int(cmd.current.command);
    }
    EXPECT_EQ(Status(drive.Execute(NonData(ata::kFlushCache))), ata::kStatusGood);
}

TEST(AtaDriveCommands, LogRecordsEachCommandWithItsOutcome) {
    AtaDrive drive(SmallDrive());
    std::vector<uint8_t> buf(512);
    drive.Execute(Command(ata::kReadDma, 3, 1, DataDir::In, &buf));
    drive.Execute(NonData(0x00));
    // Each log entry keeps the command's registers, its data length and the resulting status and
    // error. A failed command is logged too.
    const auto log = drive.CommandLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].current.command, ata::kReadDma);
    EXPECT_EQ(log[0].current.lbaLow, 3);
    EXPECT_EQ(log[0].dataBytes, 512u);
    EXPECT_EQ(log[0].status, ata::kStatusGood);
    EXPECT_EQ(log[1].status, 0x51);
    EXPECT_EQ(log[1].error, 0x04);
    drive.ClearCommandLog();
    EXPECT_TRUE(drive.CommandLog().empty());
}

// ---- S.M.A.R.T. ----

namespace {

DriveConfig SmartDrive() {
    DriveConfig c = SmallDrive();
    // Fields go id, flags, current, worst, threshold, raw and a last byte. In the data page,
    // attribute 9 becomes 9, flags 0x32 0x00 little-endian, 98, 98, the six raw bytes 9A 78 56 34
    // 12 00 and then 7; its threshold 0 goes to the threshold page.
    c.smart = {{1, 0x000B, 100, 99, 50, 0, 0}, {9, 0x0032, 98, 98, 0, 0x0000123456789AULL, 7},
               {194, 0x0022, 67, 55, 0, 33, 0}};
    return c;
}

}  // namespace

TEST(AtaDriveSmart, DataAndThresholdPagesInTheStandardLayout) {
    AtaDrive drive(SmartDrive());
    std::vector<uint8_t> data(512), thresholds(512);
    AtaReply r = drive.Execute(Smart(ata::kSmartReadData, &data));
    EXPECT_EQ(Status(r), ata::kStatusGood);
    EXPECT_EQ(r.bytesTransferred, 512u);
    EXPECT_EQ(std::accumulate(data.begin(), data.end(), 0u) % 256, 0u);
    // Entries start at byte 2 and are 12 bytes long, so the second one begins at byte 14.
    const uint8_t entry1[12] = {9, 0x32, 0x00, 98, 98, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 7};
    EXPECT_TRUE(std::equal(entry1, entry1 + 12, data.begin() + 2 + 12));
    // Byte 38 is the id of a fourth entry, which is empty because only three attributes exist.
    EXPECT_EQ(data[2 + 12 * 3], 0);  // after the last attribute: empty entries

    EXPECT_EQ(Status(drive.Execute(Smart(ata::kSmartReadThresholds, &thresholds))), ata::kStatusGood);
    EXPECT_EQ(std::accumulate(thresholds.begin(), thresholds.end(), 0u) % 256, 0u);
    // The threshold page uses the same entry layout: an id at byte 2 followed by its threshold 50,
    // and attribute 194 third.
    EXPECT_EQ(thresholds[2], 1);
    EXPECT_EQ(thresholds[3], 50);
    EXPECT_EQ(thresholds[2 + 12 * 2], 194);
    EXPECT_EQ(data, drive.SmartDataPage());
    // Each capability claimed comes with its time: off-line collection (bits 0, 1, 3) in seconds,
    // the short and extended (bit 4), conveyance (bit 5) and selective (bit 6) self-tests in minutes.
    const uint8_t capabilities = data[367];
    EXPECT_TRUE((capabilities & 0x0B) == 0 || (data[364] | data[365] << 8) != 0);
    EXPECT_TRUE((capabilities & 0x50) == 0 || (data[372] != 0 && data[373] != 0));
    EXPECT_TRUE((capabilities & 0x20) == 0 || data[374] != 0);
}

TEST(AtaDriveSmart, ReturnStatusReportsAThresholdReached) {
    struct Case { uint8_t current, threshold; bool exceeded; };
    // A threshold counts as reached when current is at or below it, so 51 over 50 passes but 50
    // and 10 do not. A threshold of 0 is never reached. The answer comes back in the LBA mid and
    // high registers.
    for (const Case& k : {Case{51, 50, false}, Case{50, 50, true}, Case{10, 50, true}, Case{1, 0, false}}) {
        DriveConfig c = SmartDrive();
        c.smart[0].current = k.current;
        c.smart[0].threshold = k.threshold;
        AtaDrive drive(c);
        AtaReply r = drive.Execute(Smart(ata::kSmartReturnStatus));
        EXPECT_EQ(Status(r), ata::kStatusGood);
        EXPECT_EQ(r.current.lbaMid, k.exceeded ? 0xF4 : 0x4F) << int(k.current);
        EXPECT_EQ(r.current.lbaHigh, k.exceeded ? 0x2C : 0xC2) << int(k.current);
    }
}

TEST(AtaDriveSmart, SignatureAndEnableState) {
    AtaDrive drive(SmartDrive());
    std::vector<uint8_t> data(512);
    AtaCommand unsigned_ = Smart(ata::kSmartReadData, &data);
    // Clearing the signature expected in LBA high makes an otherwise valid read abort.
    unsigned_.current.lbaHigh = 0;
    EXPECT_EQ(Error(drive.Execute(unsigned_)), ata::kErrorAbrt);
    EXPECT_EQ(Error(drive.Execute(Smart(0xD4))), ata::kErrorAbrt);  // a sub-command the drive lacks

    // After DISABLE, data reads abort and IDENTIFY word 85 bit 0 clears. ENABLE restores both.
    EXPECT_EQ(Status(drive.Execute(Smart(ata::kSmartDisable))), ata::kStatusGood);
    EXPECT_EQ(Error(drive.Execute(Smart(ata::kSmartReadData, &data))), ata::kErrorAbrt);
    EXPECT_FALSE(Word(drive.IdentifyData(), 85) & 0x0001);
    EXPECT_EQ(Status(drive.Execute(Smart(ata::kSmartEnable))), ata::kStatusGood);
    EXPECT_EQ(Status(drive.Execute(Smart(ata::kSmartReadData, &data))), ata::kStatusGood);
}
