// The EEPROM read and parse: the identity page's fields, the platform check before the read, the
// key read and the page read with their shared failure count, the register key and timeout the
// reads carry, the path form, and the read over SATA and USB.
#include <cstring>
#include <string>
#include <vector>

#include "support/OpsFixture.h"

namespace ops_test {
namespace {

// A 512-byte page of FFh with `text` at `offset`.
std::vector<uint8_t> PageWith(uint32_t offset, const std::string& text) {
    // Starts from erased FFh bytes, so only the text written in differs from blank.
    std::vector<uint8_t> page(512, 0xFF);
    std::memcpy(&page[offset], text.data(), text.size());
    return page;
}

TEST(ParseEeprom, FieldsOfTheIdentityPage) {
    DiskDevice device("");
    struct Case {
        const char* name;
        std::vector<uint8_t> page;
        const char* serial;
        const char* pcba;
    };
    std::vector<uint8_t> both = PageWith(brand::kEepromSerialOffset, std::string(32, 'S'));
    // The bytes after the two NULs must be ignored, so the PCBA number reads as "PB-77".
    std::memcpy(&both[brand::kEepromPcbaOffset], "PB-77\0\0x", 8);
    const Case cases[] = {
        {"a blank ends the text", PageWith(brand::kEepromSerialOffset, "AB12 CD"), "AB12", ""},
        {"32 letters without terminator", both, "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS", "PB-77"},
        {"all FFh", std::vector<uint8_t>(512, 0xFF), "", ""},
        {"a NUL ends the text", PageWith(brand::kEepromSerialOffset, std::string("Q9\0R", 4)), "Q9", ""},
    };
    // Each case is copied by value because ParseEEPROM rewrites the page it is given.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        _EEPROM_TABLE table;
        EXPECT_EQ(device.ParseEEPROM(22, c.page.data(), table), ResultRow::ExecutionPass);
        EXPECT_EQ(table.DriveSerialNumber, AnsiString(c.serial));
        EXPECT_EQ(table.PcbaNumber, AnsiString(c.pcba));
        // The terminator bytes of both fields are zero in the page now.
        for (uint32_t i = brand::kEepromSerialOffset; i < brand::kEepromPcbaOffset + 32; ++i) {
            EXPECT_NE(c.page[i], 0xFF);
            EXPECT_NE(c.page[i], 0x20);
        }
    }
}

TEST(ParseEeprom, WorldWideNameAndPlatforms) {
    DiskDevice device("");
    std::vector<uint8_t> page(512, 0);
    const uint8_t wwn[8] = {0x50, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    std::memcpy(&page[brand::kEepromWwnOffset], wwn, 8);
    // Platforms 22, 23 and 31 all print the eight WWN bytes in order as 16 uppercase hex digits.
    for (int platform : {22, 23, 31}) {
        _EEPROM_TABLE table;
        EXPECT_EQ(device.ParseEEPROM(platform, page.data(), table), ResultRow::ExecutionPass);
        EXPECT_EQ(table.WorldWideNameText, AnsiString("5001020304050607"));
    }
    std::vector<uint8_t> zero(512, 0);
    _EEPROM_TABLE table;
    device.ParseEEPROM(22, zero.data(), table);
    EXPECT_EQ(table.WorldWideNameText, AnsiString("0000000000000000"));

    // Another platform leaves the record and the page as they are.
    std::vector<uint8_t> other = PageWith(brand::kEepromSerialOffset, "AB12 CD");
    const std::vector<uint8_t> before = other;
    _EEPROM_TABLE kept;
    kept.DriveSerialNumber = "kept";
    // Platform 24 leaves the table's fields and the page unchanged yet still reports a pass. A
    // null page fails.
    EXPECT_EQ(device.ParseEEPROM(24, other.data(), kept), ResultRow::ExecutionPass);
    EXPECT_EQ(kept.DriveSerialNumber, AnsiString("kept"));
    EXPECT_EQ(kept.WorldWideNameText, AnsiString(""));
    EXPECT_EQ(other, before);

    EXPECT_EQ(device.ParseEEPROM(22, nullptr, kept), ResultRow::ExecutionFail);
}

class EepromTest : public OpsTest {
protected:
    void SetUp() override { Use(kSata, Config()); }
    // A SATA drive from the Bramble vendor with a set PCBA number and WWN. The drive's own serial
    // is used by the test below.
    static sim::DriveConfig Config() {
        sim::VendorConfig v = sim::BrambleVendor();
        v.eepromPcba = "PCBA-0042";
        v.eepromWorldWideName = 0x5001020304050607ULL;
        return BrandDrive(v);
    }
    uint8_t Read() { return device_->ReadEEPROM(handle_, nullptr, replies_, route_, 1, 0); }
    // The EEPROM commands of the drive's log, "E4/FE" and "E4/01".
    std::vector<std::string> EepromCommands() {
        std::vector<std::string> out;
        // Keeps only the entries that start with "E4/"; rfind from position 0 is a starts-with
        // test.
        for (const std::string& c : Commands())
            if (c.rfind("E4/", 0) == 0) out.push_back(c);
        return out;
    }
};

TEST_F(EepromTest, ReadsTheIdentityPageAfterThePlatformCheck) {
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    const int64_t start = clock_->Counter();
    ASSERT_EQ(Read(), ResultRow::ExecutionPass);
    EXPECT_GE(Since(start), 0.21);   // 200 ms after the hardware model, 10 ms after the key read
    EXPECT_TRUE(replies_.empty());
    // The two FF commands come first, and only then the key read and the page read.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"FF/FC", "FF/FD", "E4/FE", "E4/01"}));
    for (const sim::CommandLogEntry& e : Drive().CommandLog()) {
        if (e.current.command != 0xE4) continue;
        // Every E4 command carries the register key in its three LBA bytes, a count of 0, and a
        // 512-byte transfer.
        EXPECT_EQ(e.current.lbaLow, brand::kEepromRegisterKey[0]);
        EXPECT_EQ(e.current.lbaMid, brand::kEepromRegisterKey[1]);
        EXPECT_EQ(e.current.lbaHigh, brand::kEepromRegisterKey[2]);
        EXPECT_EQ(e.current.count, 0);
        EXPECT_EQ(e.dataBytes, 512u);
    }
    _EEPROM_TABLE table;
    ASSERT_EQ(device_->ParseEEPROM(22, device_->GetReadBuffer(), table), ResultRow::ExecutionPass);
    EXPECT_EQ(table.DriveSerialNumber, AnsiString("SIM0000000001"));
    EXPECT_EQ(table.PcbaNumber, AnsiString("PCBA-0042"));
    EXPECT_EQ(table.WorldWideNameText, AnsiString("5001020304050607"));
}

TEST_F(EepromTest, KeyReadFailingFourTimesNeverSendsThePageRead) {
    // A key read that always fails is tried four times and gives 40. No page read is ever sent
    // after it.
    Use(kSata, Config(), {AtaError(0xE4, 0xFE)});
    EXPECT_EQ(Read(), 40);
    EXPECT_EQ(EepromCommands(), (std::vector<std::string>(4, "E4/FE")));
    // The list holds the last failure's lines only; the retry notes went with each restart.
    EXPECT_FALSE(replies_.empty());
    EXPECT_EQ(CountStarting("Switch To NTPort Driver ...", ReplyWhite), 0u);
    EXPECT_EQ(device_->ErrorText, AnsiString("Retry Count :3"));
}

TEST_F(EepromTest, PageReadFailingThreeTimesThenAnswering) {
    // The page read fails three times and then answers. Each retry begins again with the key read,
    // which gives four key/page pairs.
    Use(kSata, Config(), {AtaError(0xE4, 0x01, 3)});
    EXPECT_EQ(Read(), ResultRow::ExecutionPass);
    EXPECT_TRUE(replies_.empty());
    EXPECT_EQ(EepromCommands(),
              (std::vector<std::string>{"E4/FE", "E4/01", "E4/FE", "E4/01", "E4/FE", "E4/01", "E4/FE", "E4/01"}));
}

TEST_F(EepromTest, FailuresOfBothReadsCountTogether) {
    // Two key failures, then two page failures, make four failures in total. This gives up with
    // 40, just as four failures of one read would.
    Use(kSata, Config(), {AtaError(0xE4, 0xFE, 2), AtaError(0xE4, 0x01, 2)});
    EXPECT_EQ(Read(), 40);
    EXPECT_EQ(EepromCommands(), (std::vector<std::string>{"E4/FE", "E4/FE", "E4/FE", "E4/01", "E4/FE", "E4/01"}));
}

TEST_F(EepromTest, AWrongRegisterKeyIsRefused) {
    sim::DriveConfig drive = Config();
    // A drive whose key differs refuses the key read, so it looks the same as a failing key read.
    drive.vendor.eepromKey = {1, 2, 3};
    Use(kSata, drive);
    EXPECT_EQ(Read(), 40);
    EXPECT_EQ(EepromCommands(), (std::vector<std::string>(4, "E4/FE")));
}

TEST_F(EepromTest, AnUnknownPlatformIsNotRead) {
    for (bool brand : {true, false}) {
        SCOPED_TRACE(brand ? "unknown platform name" : "another maker's drive");
        sim::DriveConfig drive = Config();
        if (brand) {
            drive.vendor.platformName = "ORCHID";
        } else {
            drive.vendor = sim::VendorConfig();
        }
        Use(kSata, drive);
        const int64_t start = clock_->Counter();
        // An unknown platform, or another maker's drive, returns 178 after the 200 ms wait. No E4
        // command is sent and no line is added.
        EXPECT_EQ(Read(), 178);
        EXPECT_NEAR(Since(start), 0.2, 0.01);
        EXPECT_TRUE(EepromCommands().empty());
        EXPECT_TRUE(replies_.empty());
    }
}

TEST_F(EepromTest, ReadsAlwaysUseTheDefaultTimeout) {
    sim::Fault slow;
    slow.kind = "delay";
    slow.opcode = 0xE4;
    slow.delayMs = 10000;
    Use(kSata, Config(), {slow});
    // The E4 commands take 10 s and the route's timeout is 5 s, yet exactly two commands pass. The
    // EEPROM reads ignore route_.timeoutSeconds.
    route_.timeoutSeconds = 5;
    EXPECT_EQ(Read(), ResultRow::ExecutionPass);
    EXPECT_EQ(EepromCommands().size(), 2u);
}

TEST_F(EepromTest, PathFormThatCannotOpen) {
    Close();
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, Config()).DiskFault(0, OpenFault()));
    const int64_t start = clock_->Counter();
    // The path form retries the open for about 30 s with five red CreateFile lines, then gives
    // OpenDeviceFailed. Its last line names the path.
    EXPECT_EQ(device_->ReadEEPROM(AnsiString(kPath), nullptr, replies_, route_, 1, 0), ResultRow::OpenDeviceFailed);
    EXPECT_NEAR(Since(start), 30.0, 0.5);
    EXPECT_EQ(CountStarting("CreateFile ", ReplyRed), 5u);
    EXPECT_EQ(replies_.back().Text, AnsiString("Device Path : ") + kPath);
}

// Each platform's EEPROM over SATA and USB, by path as the drive enumerator reads it.
class EepromRouteTest : public OpsTest, public ::testing::WithParamInterface<Route> {};

TEST_P(EepromRouteTest, FieldsAsTheDescriptionHolds) {
    // For each vendor, the serial comes back as configured. The PCBA number is cut at its blank,
    // and the WWN comes from the drive's config.
    for (bool tulip : {false, true}) {
        SCOPED_TRACE(tulip ? "TULIP" : "BRAMBLE");
        sim::VendorConfig v = tulip ? sim::TulipVendor() : sim::BrambleVendor();
        v.eepromSerial = tulip ? "TL-SERIAL-7" : "BR-SERIAL-3";
        v.eepromPcba = "PCBA 1";
        sim::DriveConfig drive = BrandDrive(v);
        drive.worldWideName = 0x5000AABBCCDDEEFFULL;
        Use(GetParam(), drive);
        ASSERT_EQ(device_->ReadEEPROM(AnsiString(kPath), nullptr, replies_, route_, 1, 0), ResultRow::ExecutionPass);
        _EEPROM_TABLE table;
        ASSERT_EQ(device_->ParseEEPROM(22, device_->GetReadBuffer(), table), ResultRow::ExecutionPass);
        EXPECT_EQ(table.DriveSerialNumber, AnsiString(*v.eepromSerial));
        EXPECT_EQ(table.PcbaNumber, AnsiString("PCBA"));   // the blank ends it
        EXPECT_EQ(table.WorldWideNameText, AnsiString("5000AABBCCDDEEFF"));
    }
}

// Instantiated for the SATA, USB, SCSI and RAID routes, named with RouteName.
INSTANTIATE_TEST_SUITE_P(Routes, EepromRouteTest, ::testing::Values(kSata, kUsb, kScsi, kRaid), RouteName);

}  // namespace
}  // namespace ops_test
