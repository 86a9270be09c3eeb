// Secure erase: the erase of a drive that is not frozen over the routes the callers use, the
// frozen refusal, and every failing step the simulated drive can produce, each followed by a
// power cycle that must not find the drive locked; the data block, HexToBytes and the path form.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/OpsFixture.h"

namespace ops_test {
namespace {

constexpr uint64_t kSectors = 4096;

sim::DriveConfig EraseDrive() {
    sim::DriveConfig drive;
    drive.sectors = kSectors;
    return drive;   // IDENTIFY word 89 = 2: an erase of up to 4 minutes
}

class SecureEraseTest : public OpsTest {
protected:
    void Use(const Route& route, const sim::DriveConfig& drive = EraseDrive(),
             const std::vector<sim::Fault>& faults = {}) {
        OpsTest::Use(route, drive, faults);
        const std::vector<uint8_t> data(512, 0x77);
        Drive().WriteSectors(0, 1, data.data());
        Drive().WriteSectors(kSectors - 1, 1, data.data());
    }
    void SetUp() override { Use(kSata); }

    // The identity of the drive the caller chose.
    AnsiString Serial() { return AnsiString(Drive().Config().serial); }
    AnsiString Model() { return AnsiString(Drive().Config().model); }

    bool SectorIsZero(uint64_t lba) {
        std::vector<uint8_t> s(512, 0xEE);
        Drive().ReadSectors(lba, 1, s.data());
        return s == std::vector<uint8_t>(512, 0);
    }
    // A power cycle must find no password the erase left behind.
    void ExpectNotLockedAfterPowerCycle() {
        Drive().PowerCycle();
        EXPECT_EQ(Drive().Security(), sim::SecurityState::Disabled);
    }
    // The data block at the head of the write buffer: control word, password, the rest zero.
    void ExpectBlock(uint16_t control, const std::string& password, uint16_t masterId = 0) {
        std::vector<uint8_t> expected(512, 0);
        expected[0] = static_cast<uint8_t>(control);
        expected[1] = static_cast<uint8_t>(control >> 8);
        std::memcpy(&expected[2], password.data(), std::min<size_t>(password.size(), 32));
        expected[34] = static_cast<uint8_t>(masterId);
        expected[35] = static_cast<uint8_t>(masterId >> 8);
        EXPECT_EQ(std::vector<uint8_t>(device_->WBuf, device_->WBuf + 512), expected);
        EXPECT_EQ(std::vector<uint8_t>(device_->SecurityBlock, device_->SecurityBlock + 36),
                  std::vector<uint8_t>(expected.begin(), expected.begin() + 36));
    }
};

// The erase of a drive that is not frozen, by path, over the routes the callers use.
class SecureEraseRouteTest : public SecureEraseTest, public ::testing::WithParamInterface<Route> {
protected:
    void SetUp() override { Use(GetParam()); }
};

TEST_P(SecureEraseRouteTest, ErasesTheDriveAndLeavesSecurityDisabled) {
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    EXPECT_EQ(device_->SecureErase(AnsiString(kPath), replies_, route_, Serial(), Model()), ResultRow::ExecutionPass);
    EXPECT_TRUE(replies_.empty());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"EC/00", "B0/D0", "F1/00", "F3/00", "F4/00"}));
    EXPECT_TRUE(SectorIsZero(0));
    EXPECT_TRUE(SectorIsZero(kSectors - 1));
    EXPECT_EQ(Drive().Security(), sim::SecurityState::Disabled);
    ExpectBlock(0, "tamarind");   // the ERASE UNIT block: user, normal erase
    EXPECT_EQ(win32::testing::OpenHandleCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Routes, SecureEraseRouteTest, ::testing::ValuesIn(kAllRoutes), RouteName);

TEST_F(SecureEraseTest, ByHandleOnTheDirectRouteEvenWhenBufferedIsAsked) {
    route_.buffered = 1;
    win32::testing::ScopedIoctlRecorder recorder;
    EXPECT_EQ(device_->SecureErase(handle_, replies_, route_, Serial(), Model()), ResultRow::ExecutionPass);
    for (const auto& call : recorder.Take()) EXPECT_EQ(call.code, IOCTL_ATA_PASS_THROUGH_DIRECT);
    EXPECT_TRUE(SectorIsZero(0));
}

TEST_F(SecureEraseTest, AFrozenDriveIsRefusedAfterIdentify) {
    sim::DriveConfig frozen = EraseDrive();
    frozen.securityFrozen = true;
    Use(kUsb, frozen);
    EXPECT_EQ(device_->SecureErase(AnsiString(kPath), replies_, route_, Serial(), Model()), ResultRow::ExecutionFail);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"EC/00"}));
    ASSERT_GT(replies_.size(), 1u);
    EXPECT_EQ(Texts()[replies_.size() - 2].rfind("                Disk Qty : ", 0), 0u);   // IDENTIFY's summary
    EXPECT_EQ(replies_.back().Text, AnsiString("Drive is in the Forzen mode !"));
    EXPECT_EQ(replies_.back().Colour, ReplyRed);
    EXPECT_FALSE(SectorIsZero(0));
}

// Only the drive that was chosen: another serial number or model is refused right after
// IDENTIFY, before anything else is sent; blanks at either end do not make another drive.
TEST_F(SecureEraseTest, ADriveOtherThanTheChosenOneIsRefusedAfterIdentify) {
    const std::string serial = Serial().str(), model = Model().str();
    struct Case {
        const char* name;
        std::string serial, model;
        bool erased;
    };
    const Case cases[] = {
        {"another serial", serial + "1", model, false},
        {"another model", serial, model + " X", false},
        {"nothing chosen", "", "", false},
        {"blanks at either end", "  " + serial + " ", " " + model + "  ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(kSata);
        const uint8_t result = device_->SecureErase(AnsiString(kPath), replies_, route_, c.serial, c.model);
        if (c.erased) {
            EXPECT_EQ(result, ResultRow::ExecutionPass);
            EXPECT_TRUE(SectorIsZero(0));
            continue;
        }
        EXPECT_EQ(result, ResultRow::ExecutionFail);
        EXPECT_EQ(Commands(), (std::vector<std::string>{"EC/00"}));
        ASSERT_FALSE(replies_.empty());
        EXPECT_EQ(replies_.back().Text, AnsiString("Drive is not the chosen one : ") + Trim(Model()) + " / " +
                                            Trim(Serial()));
        EXPECT_EQ(replies_.back().Colour, ReplyRed);
        EXPECT_FALSE(SectorIsZero(0));
        EXPECT_EQ(Drive().Security(), sim::SecurityState::Disabled);
    }
}

// Every failing step: the result, the commands sent, what is erased, and no locked drive.
TEST_F(SecureEraseTest, EveryFailingStepLeavesNoLockedDrive) {
    auto erase = [](int64_t remaining, uint64_t lbaFirst, uint64_t lbaLast) {
        sim::Fault f = AtaError(0xF4, -1, remaining);
        f.lbaFirst = lbaFirst;
        f.lbaLast = lbaLast;
        return f;
    };
    sim::Fault noIdentify;
    noIdentify.kind = "no-data";
    noIdentify.opcode = 0xEC;
    sim::Fault neverCompletes;
    neverCompletes.kind = "timeout";
    neverCompletes.opcode = 0xF4;
    sim::Fault lateSetPassword;   // the drive takes the password, its reply comes too late
    lateSetPassword.kind = "late";
    lateSetPassword.opcode = 0xF1;
    lateSetPassword.delayMs = 61000;
    sim::DriveConfig slow = EraseDrive();
    slow.eraseSeconds = 200;      // beyond 120 s, within the 4 minutes word 89 announces
    sim::DriveConfig tooSlow = EraseDrive();
    tooSlow.eraseSeconds = 600;   // beyond what word 89 announces
    sim::DriveConfig unannounced = EraseDrive();
    unannounced.eraseTimeMinutes = 0;
    unannounced.eraseSeconds = 100;   // 120 s at least, whatever the caller's 60
    // The extended form of word 89 (bit 15 set): bits 14-0 are the time, in 2-minute units.
    sim::DriveConfig extended = EraseDrive();
    extended.eraseTimeMinutes = 0x8101;   // 257 units (514 minutes); bits 7-0 alone would say 2 minutes
    extended.eraseSeconds = 600;
    sim::DriveConfig extendedShort = EraseDrive();
    extendedShort.eraseTimeMinutes = 0x8001;   // 1 unit: bit 15 itself is no part of the time
    extendedShort.eraseSeconds = 600;

    struct Case {
        const char* name;
        sim::DriveConfig drive;
        std::vector<sim::Fault> faults;
        uint8_t result;
        std::vector<std::string> commands;
        bool lowZero, highZero;
    };
    const std::vector<std::string> head = {"EC/00", "B0/D0"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"IDENTIFY fails", EraseDrive(), {noIdentify}, 41, {"EC/00", "EC/00", "EC/00", "EC/00"}, false, false},
        {"SMART READ DATA fails", EraseDrive(), {AtaError(0xB0, 0xD0)}, 40, head, false, false},
        {"SET PASSWORD rejected once", EraseDrive(), {AtaError(0xF1, -1, 1)}, 1,
         with({"F1/00", "F1/00", "F3/00", "F4/00"}), true, true},
        {"SET PASSWORD rejected always", EraseDrive(), {AtaError(0xF1)}, 40, with({"F1/00", "F1/00", "F6/00", "F6/00"}),
         false, false},
        {"SET PASSWORD reply too late", EraseDrive(), {lateSetPassword}, 43, with({"F1/00", "F1/00", "F6/00"}), false,
         false},
        {"ERASE PREPARE rejected", EraseDrive(), {AtaError(0xF3)}, 40, with({"F1/00", "F3/00", "F3/00", "F6/00"}),
         false, false},
        {"ERASE UNIT rejected once", EraseDrive(), {erase(1, 0, 0)}, 1, with({"F1/00", "F3/00", "F4/00", "F3/00", "F4/00"}),
         true, true},
        {"ERASE UNIT rejected always", EraseDrive(), {erase(-1, 0, 0)}, 40,
         with({"F1/00", "F3/00", "F4/00", "F3/00", "F4/00", "F6/00"}), false, false},
        {"erase fails midway", EraseDrive(), {erase(-1, 1024, UINT64_MAX)}, 40,
         with({"F1/00", "F3/00", "F4/00", "F3/00", "F4/00", "F6/00"}), true, false},
        {"ERASE UNIT never completes", EraseDrive(), {neverCompletes}, 39,
         with({"F1/00", "F3/00", "F4/00", "F3/00", "F4/00", "F6/00"}), false, false},
        {"erase beyond 120 s within word 89", slow, {}, 1, with({"F1/00", "F3/00", "F4/00"}), true, true},
        {"erase beyond word 89", tooSlow, {}, 40, with({"F1/00", "F3/00", "F4/00", "F3/00", "F4/00", "F6/00", "F6/00"}),
         true, true},
        {"no erase time announced", unannounced, {}, 1, with({"F1/00", "F3/00", "F4/00"}), true, true},
        {"erase beyond 120 s within the extended word 89", extended, {}, 1, with({"F1/00", "F3/00", "F4/00"}), true,
         true},
        {"erase beyond the extended word 89", extendedShort, {},
         40, with({"F1/00", "F3/00", "F4/00", "F3/00", "F4/00", "F6/00", "F6/00"}), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(kSata, c.drive, c.faults);
        EXPECT_EQ(device_->SecureErase(handle_, replies_, route_, Serial(), Model()), c.result);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(SectorIsZero(0), c.lowZero);
        EXPECT_EQ(SectorIsZero(kSectors - 1), c.highZero);
        if (c.result != ResultRow::ExecutionPass) {
            EXPECT_FALSE(replies_.empty());
        }
        ExpectNotLockedAfterPowerCycle();
    }
}

TEST_F(SecureEraseTest, ASecurityCommandFailingTwiceLeavesBothAttemptsLines) {
    Use(kSata, EraseDrive(), {AtaError(0xF3)});
    EXPECT_EQ(device_->SecureErase(handle_, replies_, route_, Serial(), Model()), 40);
    // The list ends with the two ERASE PREPARE attempts: registers out and in, twice.
    const std::vector<std::string> texts = Texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[texts.size() - 4].rfind("Out :", 0), 0u);
    EXPECT_EQ(texts[texts.size() - 3].rfind(" In :", 0), 0u);
    EXPECT_EQ(texts[texts.size() - 2].rfind("Out :", 0), 0u);
    EXPECT_EQ(texts[texts.size() - 1].rfind(" In :", 0), 0u);
    EXPECT_NE(texts[texts.size() - 2].find("CMD=0xf3"), std::string::npos) << texts[texts.size() - 2];
}

TEST_F(SecureEraseTest, PathThatNeverOpens) {
    Close();
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, EraseDrive()).DiskFault(0, OpenFault()));
    const int64_t start = clock_->Counter();
    EXPECT_EQ(device_->SecureErase(AnsiString(kPath), replies_, route_, Serial(), Model()), ResultRow::OpenDeviceFailed);
    EXPECT_NEAR(Since(start), 9.0, 0.5);
    EXPECT_EQ(CountStarting("CreateFile Error Code : <5> -- ", ReplyRed), 4u);
    EXPECT_TRUE(Has("CreateFile Retry Count : 3", ReplyRed));
    EXPECT_TRUE(Has(std::string("Device Path : ") + kPath, ReplyRed));
    EXPECT_EQ(replies_.size(), 6u);
}

TEST_F(SecureEraseTest, TheDataBlocksOfTheSecurityCommands) {
    // User, level high: control 0, the eight bytes of the password, everything else zero.
    std::memset(device_->WBuf, 0x5A, 512);
    ASSERT_EQ(device_->SecuritySetPassword(handle_, replies_, route_, 1, 0, 0, 1, "", "tamarind", 0),
              ResultRow::ExecutionPass);
    ExpectBlock(0x0000, "tamarind");
    EXPECT_EQ(Drive().Security(), sim::SecurityState::Enabled);
    ASSERT_EQ(device_->SecurityDisablePassword(handle_, replies_, route_, 0, 1, "", "tamarind"),
              ResultRow::ExecutionPass);
    EXPECT_EQ(Drive().Security(), sim::SecurityState::Disabled);

    // Master, level maximum, with an identifier; a text of 40 characters gives its first 32.
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    device_->SecuritySetPassword(handle_, replies_, route_, 0, 1, 1, 0, "", forty, 0x1234);
    ExpectBlock(0x0101, forty.substr(0, 32), 0x1234);

    // A password in hex digits when the text is blank; enhanced erase.
    device_->SecurityEraseUnit(handle_, replies_, route_, 0, 1, 0, 1, "A B C", "   ");
    ExpectBlock(0x0002, "\xAB\xC0");
}

TEST(HexToBytes, PairsOfDigits) {
    struct Case {
        const char* text;
        int maximum;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"A B C", 32, {0xAB, 0xC0}},
        {"zz12", 32, {0x00, 0x12}},
        {"1234", 1, {0x12}},
        {" \t0f1E2d \r\n", 32, {0x0F, 0x1E, 0x2D}},
        {"", 32, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> out(8, 0xEE);
        DiskDevice::HexToBytes(c.text, out.data(), c.maximum);
        std::vector<uint8_t> expected = c.bytes;
        expected.resize(8, 0xEE);
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
}  // namespace ops_test
