// The hardware model and the vendor-unique queries: the platform table, the key slots, the
// caller's record, the three query pages with their lines, a wrong page magic, failing requests,
// the path forms, the firmware name, and each brand platform over SATA and USB.
#include <string>
#include <vector>

#include "support/OpsFixture.h"

namespace ops_test {
namespace {

// Builds the Bramble defaults with only the platform name and version replaced, so each case of
// the platform table changes just those two fields.
sim::VendorConfig Platform(const std::string& name, const std::string& version) {
    sim::VendorConfig v = sim::BrambleVendor();
    v.platformName = name;
    v.platformVersion = version;
    return v;
}

// Aims a "bad-magic" fault at one vendor-unique request number; the drive's other requests answer
// as usual.
sim::Fault BadMagic(int request) {
    sim::Fault f;
    f.kind = "bad-magic";
    f.vuRequest = request;
    return f;
}

class VendorQueryTest : public OpsTest {
protected:
    // Every test starts on the SATA route; Model() asks for the hardware model through the
    // fixture's open handle, passes null as the second argument and collects its lines in
    // replies_.
    void SetUp() override { Use(kSata); }
    uint8_t Model() { return device_->GetHardwareModel(handle_, nullptr, replies_, route_); }
};

TEST_F(VendorQueryTest, PlatformFromNameAndVersionText) {
    struct Case {
        const char* name;
        const char* version;   // "" is an absent field
        uint8_t result;
        int32_t code;
        const char* versionText;
        double version_;
    };
    // The name is matched without regard to case or surrounding text ("xxBrambleyy", " new tulip
    // "). An empty or unknown name gives 178 with code -1. The Bramble code follows the version
    // text, not the number: "2.0" gives 22, while "2.00" gives 23 though both read as 2.0.
    const Case cases[] = {
        {"xxBrambleyy", "2.0", 2, 22, "2.0", 2.0},
        {"BRAMBLE", "2.00", 2, 23, "2.00", 2.0},   // the code follows the text
        {"BRAMBLE", "3.0", 2, 23, "3.0", 3.0},
        {"bramble", "v2", 2, 23, "", 0.0},         // a version that is no number
        {"BRAMBLE", "", 2, 23, "0", 0.0},          // an absent version reads "0"
        {"TULIP", "1.3", 3, 31, "1.3", 1.3},
        {" new tulip ", "9.9", 3, 31, "9.9", 9.9},
        {"", "2.0", 178, -1, "", 0.0},             // no platform name
        {"ORCHID", "2.0", 178, -1, "", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.version);
        Use(kSata, BrandDrive(Platform(c.name, c.version)));
        // An earlier line is pushed so the empty check below shows the query clears the reply list
        // rather than appending to it.
        replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
        EXPECT_EQ(Model(), c.result);
        EXPECT_EQ(device_->PlatformCode, c.code);
        EXPECT_EQ(device_->PlatformVersionText, AnsiString(c.versionText));
        EXPECT_DOUBLE_EQ(device_->PlatformVersion, c.version_);
        // The stored name is the trimmed text, e.g. " new tulip " is kept as "new tulip".
        EXPECT_EQ(device_->PlatformName, AnsiString(c.name).Trim());
        EXPECT_TRUE(replies_.empty());
        // The hardware page starts with the name's first character; for the empty name that is the
        // terminating zero.
        EXPECT_EQ(device_->HardwarePage[0], static_cast<uint8_t>(c.name[0]));
    }
}

TEST_F(VendorQueryTest, SlotsAreReadUnderTheirKeyWordsOnly) {
    sim::VendorConfig v = sim::BrambleVendor();
    // A slot takes its value only when its key word matches without regard to case and surrounding
    // blanks. "1ST ECTABLESIZE" is kept as slot 3's key but its "77" is not read. " 1st
    // EcTableSize" matches slot 4, so its " 512 " is trimmed to 512.
    v.slots = {{{"AGING", "12.5"},
                {"Subtrack", ""},                    // absent value: "0"
                {"1ST ECTABLESIZE", "77"},           // not slot 3's word
                {" 1st EcTableSize", " 512 "},
                {"1ST VACTABLESIZE", "many"},        // no number
                {"USEBLOCKPAIRNO", ""}}};            // absent value of slot 6: empty
    Use(kSata, BrandDrive(v));
    ASSERT_EQ(Model(), 2);
    DiskDevice& d = *device_;
    // A numeric value is kept both as the number and as its trimmed text.
    EXPECT_DOUBLE_EQ(d.Aging, 12.5);
    EXPECT_EQ(d.AgingText, AnsiString("12.5"));
    EXPECT_EQ(d.SubtrackKey, AnsiString("Subtrack"));
    // An absent value reads as number 0 and text "0" for this slot, while slot 6's absent value
    // below leaves its text empty.
    EXPECT_EQ(d.Subtrack, 0);
    EXPECT_EQ(d.SubtrackText, AnsiString("0"));
    EXPECT_EQ(d.BlockNoKey, AnsiString("1ST ECTABLESIZE"));
    EXPECT_EQ(d.BlockNo, 0);
    EXPECT_EQ(d.BlockNoText, AnsiString(""));
    EXPECT_EQ(d.EcTableSizeKey, AnsiString("1st EcTableSize"));
    EXPECT_EQ(d.EcTableSize, 512);
    EXPECT_EQ(d.EcTableSizeText, AnsiString("512"));
    // "many" is no number, so the value stays 0 and the text stays empty.
    EXPECT_EQ(d.VacTableSize, 0);
    EXPECT_EQ(d.VacTableSizeText, AnsiString(""));
    EXPECT_EQ(d.UseBlockPairNo, 0);
    EXPECT_EQ(d.UseBlockPairNoText, AnsiString(""));
}

TEST_F(VendorQueryTest, AFailedRequestGives178WithAnEmptyListAndKeepsTheOldName) {
    // The first read on the default Bramble drive fills PlatformName. The machine is then rebuilt
    // with an ATA error on disk 0 and a fresh handle is opened, so the second read fails.
    ASSERT_EQ(Model(), 2);
    Close();
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).DiskFault(0, AtaError(0xFF, 0xFD)));
    handle_ = CreateFileA(kPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(Model(), 178);
    EXPECT_TRUE(replies_.empty());
    // The failure resets the code and the version text but keeps the name from the earlier
    // successful read.
    EXPECT_EQ(device_->PlatformCode, -1);
    EXPECT_EQ(device_->PlatformVersionText, AnsiString(""));
    EXPECT_EQ(device_->PlatformName, AnsiString("BRAMBLE"));   // until a page is read
}

TEST_F(VendorQueryTest, TheRecordFormFillsTheCallersRecord) {
    Use(kSata, BrandDrive(sim::TulipVendor()));
    _SSD_HARDWARE_INFO info;
    // The path form opens the drive itself, copies the results into the caller's record and
    // returns ExecutionPass.
    ASSERT_EQ(device_->GetHardwareModel(AnsiString(kPath), nullptr, replies_, route_, info), ResultRow::ExecutionPass);
    EXPECT_EQ(info.PlatformName, AnsiString("TULIP"));
    EXPECT_DOUBLE_EQ(info.PlatformVersion, 1.3);
    EXPECT_EQ(info.PlatformCode, 31);
    EXPECT_EQ(info.AgingKey, AnsiString("AGING"));
    EXPECT_DOUBLE_EQ(info.Aging, 1.25);
    EXPECT_EQ(info.Subtrack, 4);
    EXPECT_EQ(info.BlockNo, 1024);
    EXPECT_EQ(info.EcTableSize, 256);
    EXPECT_EQ(info.VacTableSize, 128);
    EXPECT_EQ(info.UseBlockPairNoKey, AnsiString("USEBLOCKPAIRNO"));
    EXPECT_EQ(device_->UseBlockPairNo, 0);
    // The device's own UseBlockPairNo stays 0, while the record's copy takes BlockNo, 1024,
    // because the Tulip page gives 0 for that slot.
    EXPECT_EQ(info.UseBlockPairNo, 1024);   // the page's 0 gives BlockNo

    // A default drive configuration without a brand vendor gives 178, and the record still ends
    // with PlatformCode -1.
    sim::DriveConfig other;
    Use(kSata, other);
    _SSD_HARDWARE_INFO untouched;
    EXPECT_EQ(device_->GetHardwareModel(AnsiString(kPath), nullptr, replies_, route_, untouched), 178);
    EXPECT_EQ(untouched.PlatformCode, -1);
}

TEST_F(VendorQueryTest, QueryValuesAndTheirLines) {
    using Read = uint8_t (DiskDevice::*)(HANDLE, MessageList&, const RouteTail&, int32_t&);
    struct Case {
        Read read;
        uint32_t sim::VendorConfig::*field;
        uint32_t value;
        const char* line;
    };
    // Pointers to members let one case table drive the three queries, which share one signature.
    const Read temperature = &DiskDevice::ReadTemperture;
    const Read speed = &DiskDevice::ReadSataSpeed;
    const Read reserved = &DiskDevice::GetAvailableReservedSpace;
    // Speed 4 lies outside 1 to 3 and prints "Unknown". A reserved space of 0xFFFFFFFF reaches the
    // caller as -1 through the int32_t output and prints as "-1 %".
    const Case cases[] = {
        {temperature, &sim::VendorConfig::temperature, 0, "Low Temperture"},
        {temperature, &sim::VendorConfig::temperature, 255, "High Temperture"},
        {temperature, &sim::VendorConfig::temperature, 40, "Unkonwn Temperture"},
        {speed, &sim::VendorConfig::sataSpeed, 1, "SATA Link Speed : 1.5G"},
        {speed, &sim::VendorConfig::sataSpeed, 2, "SATA Link Speed : 3G"},
        {speed, &sim::VendorConfig::sataSpeed, 3, "SATA Link Speed : 6G"},
        {speed, &sim::VendorConfig::sataSpeed, 4, "SATA Link Speed : Unknown"},
        {reserved, &sim::VendorConfig::reservedSpace, 87, "Available Reserved Space : 87 %"},
        {reserved, &sim::VendorConfig::reservedSpace, 0xFFFFFFFF, "Available Reserved Space : -1 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sim::VendorConfig v = sim::BrambleVendor();
        // Only the field under test is changed on the Bramble defaults.
        v.*c.field = c.value;
        Use(kSata, BrandDrive(v));
        replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
        // -7 is a sentinel that each passing query overwrites with the page value.
        int32_t value = -7;
        EXPECT_EQ(((*device_).*c.read)(handle_, replies_, route_, value), ResultRow::ExecutionPass);
        EXPECT_EQ(value, static_cast<int32_t>(c.value));
        // Only the query's own line must remain, so the pushed "earlier" line has been cleared.
        ASSERT_EQ(replies_.size(), 1u);
        EXPECT_EQ(replies_[0].Text, AnsiString(c.line));
        EXPECT_EQ(replies_[0].Colour, ReplyWhite);
    }
}

TEST_F(VendorQueryTest, AWrongMagicGives0AndStillTheValue) {
    sim::VendorConfig v = sim::BrambleVendor();
    v.reservedSpace = 87;
    // The bad-magic fault spoils only the answer header of request 0x0D53, the reserved-space
    // request here.
    Use(kSata, BrandDrive(v), {BadMagic(0x0D53)});
    int32_t value = 0;
    // The query reports ExecutionFail and a red header line, yet still writes the value read from
    // the page.
    EXPECT_EQ(device_->GetAvailableReservedSpace(handle_, replies_, route_, value), ResultRow::ExecutionFail);
    EXPECT_EQ(value, 87);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].Text, AnsiString("Command Header Error !"));
    EXPECT_EQ(replies_[0].Colour, ReplyRed);
}

TEST_F(VendorQueryTest, AFailedRequestKeepsTheChannelsLinesAndLeavesTheValue) {
    sim::Fault temperature = AtaError(0xFF);
    // The ATA error is aimed at request 0x0D50, the temperature request, so the other requests
    // still answer.
    temperature.vuRequest = 0x0D50;
    Use(kSata, BrandDrive(), {temperature});
    int32_t value = -7;
    // The failed request returns 40 and leaves the sentinel -7. The channel's lines stay in the
    // list, and no white "Low Temperture" line is added.
    EXPECT_EQ(device_->ReadTemperture(handle_, replies_, route_, value), 40);
    EXPECT_EQ(value, -7);
    EXPECT_FALSE(replies_.empty());
    EXPECT_FALSE(Has("Low Temperture", ReplyWhite));
    // The other requests still answer.
    EXPECT_EQ(device_->ReadSataSpeed(handle_, replies_, route_, value), ResultRow::ExecutionPass);
}

TEST_F(VendorQueryTest, PathFormsThatCannotOpen) {
    Close();
    // Every open of disk 0 fails, and each failure is reported with error code 5.
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).DiskFault(0, OpenFault()));
    const std::vector<std::string> lines = {
        "CreateFile Error Code : <5> -- Access is denied.", "CreateFile Error Code : <5> -- Access is denied.",
        "CreateFile Error Code : <5> -- Access is denied.", "CreateFile Error Code : <5> -- Access is denied.",
        "CreateFile Retry Count : 3", std::string("Device Path : ") + kPath};

    int64_t start = clock_->Counter();
    EXPECT_EQ(device_->GetHardwareModel(AnsiString(kPath), nullptr, replies_, route_), 178);
    EXPECT_EQ(Texts(), lines);
    // Four failed attempts, then the retry-count and path lines, take about 30 on the fixture's
    // clock, so the wait between attempts is part of what is checked.
    EXPECT_NEAR(Since(start), 30.0, 0.5);
    // An empty prefix matches every line, so all six lines are red.
    EXPECT_EQ(CountStarting("", ReplyRed), 6u);

    replies_.clear();
    int32_t value = 0;
    start = clock_->Counter();
    // The query form goes through the same opening steps, with the same lines and time, but
    // reports OpenDeviceFailed instead of 178.
    EXPECT_EQ(device_->ReadSataSpeed(AnsiString(kPath), replies_, route_, value), ResultRow::OpenDeviceFailed);
    EXPECT_EQ(Texts(), lines);
    EXPECT_NEAR(Since(start), 30.0, 0.5);
}

TEST_F(VendorQueryTest, FirmwareNameStopsAtAHighByte) {
    // The vendor's firmware name has a byte of 0xC8 after "AB". The read keeps only the characters
    // before it and zeroes the raw buffer at that index.
    sim::VendorConfig v = sim::BrambleVendor(std::string("AB\xC8" "CDEF"));
    Use(kSata, BrandDrive(v));
    AnsiString name = "old";
    EXPECT_EQ(device_->ReadFirmwareName(AnsiString(kPath), replies_, route_, name), ResultRow::ExecutionPass);
    EXPECT_EQ(name, AnsiString("AB"));
    EXPECT_EQ(device_->RBuf[2], 0);

    sim::DriveConfig other;
    Use(kSata, other);
    // A drive without a brand vendor returns 40 and clears the name from "AB" to empty.
    EXPECT_EQ(device_->ReadFirmwareName(AnsiString(kPath), replies_, route_, name), 40);
    EXPECT_EQ(name, AnsiString(""));
}

// Each brand platform, over SATA and USB, by path as the main window asks.
struct PlatformCase {
    // name labels the instance through PrintTo and the instantiation lambda; route picks SATA or
    // USB; tulip picks the vendor.
    const char* name;
    Route route;
    bool tulip;
};

void PrintTo(const PlatformCase& pc, std::ostream* out) { *out << pc.name; }

class BrandPlatformTest : public OpsTest, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(BrandPlatformTest, AnswersAsItsDescriptionHolds) {
    const PlatformCase& pc = GetParam();
    const sim::VendorConfig vendor = pc.tulip ? sim::TulipVendor() : sim::BrambleVendor();
    Use(pc.route, BrandDrive(vendor));
    const AnsiString path = kPath;

    _SSD_HARDWARE_INFO info;
    // Each query here takes the path, not the fixture's handle.
    ASSERT_EQ(device_->GetHardwareModel(path, nullptr, replies_, route_, info), ResultRow::ExecutionPass);
    EXPECT_EQ(info.PlatformName, AnsiString(vendor.platformName));
    // The Bramble defaults give code 22 and BlockNo 2048; the Tulip defaults give 31 and 1024.
    EXPECT_EQ(info.PlatformCode, pc.tulip ? 31 : 22);
    EXPECT_EQ(info.BlockNo, pc.tulip ? 1024 : 2048);

    int32_t value = -1;
    EXPECT_EQ(device_->ReadTemperture(path, replies_, route_, value), ResultRow::ExecutionPass);
    // Texts() is compared whole after each query, so each query leaves only its own line.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Low Temperture"}));
    EXPECT_EQ(device_->ReadSataSpeed(path, replies_, route_, value), ResultRow::ExecutionPass);
    EXPECT_EQ(Texts(), (std::vector<std::string>{pc.tulip ? "SATA Link Speed : 3G" : "SATA Link Speed : 6G"}));
    EXPECT_EQ(device_->GetAvailableReservedSpace(path, replies_, route_, value), ResultRow::ExecutionPass);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Available Reserved Space : 100 %"}));

    AnsiString name;
    EXPECT_EQ(device_->ReadFirmwareName(path, replies_, route_, name), ResultRow::ExecutionPass);
    EXPECT_EQ(name, AnsiString(vendor.firmwareName));
    // After all the path calls exactly one handle is still open.
    EXPECT_EQ(win32::testing::OpenHandleCount(), 1u);
}

// The lambda names each instance after its case, e.g. "TulipUsb".
INSTANTIATE_TEST_SUITE_P(Platforms, BrandPlatformTest,
                         ::testing::Values(PlatformCase{"BrambleSata", kSata, false},
                                           PlatformCase{"BrambleUsb", kUsb, false},
                                           PlatformCase{"TulipSata", kSata, true},
                                           PlatformCase{"TulipUsb", kUsb, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another maker's drive fails every query cleanly and quickly.
TEST_F(VendorQueryTest, AnotherMakersDriveFailsQuickly) {
    sim::DriveConfig other;
    Use(kUsb, other);
    // Every query on the unbranded USB drive fails, and all of them together take under 1 on the
    // clock, unlike the retries of an unopenable path.
    const int64_t start = clock_->Counter();
    _SSD_HARDWARE_INFO info;
    EXPECT_EQ(device_->GetHardwareModel(AnsiString(kPath), nullptr, replies_, route_, info), 178);
    int32_t value = 0;
    EXPECT_NE(device_->ReadTemperture(AnsiString(kPath), replies_, route_, value), ResultRow::ExecutionPass);
    EXPECT_NE(device_->ReadSataSpeed(handle_, replies_, route_, value), ResultRow::ExecutionPass);
    EXPECT_NE(device_->GetAvailableReservedSpace(handle_, replies_, route_, value), ResultRow::ExecutionPass);
    EXPECT_LT(Since(start), 1.0);
}

}  // namespace
}  // namespace ops_test
