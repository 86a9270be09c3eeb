// Brand drives and their faults in machine descriptions: the `vendor` object of a drive, the
// vendor faults, the embedded default's brand drives, and the host-file faults that make a
// buffer dump beside the executable fail.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DriveTestUtil.h"
#include "brand/BrandValues.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"

using namespace sim;
using namespace simtest;

namespace {

// Builds a description of one 4096-sector disk numbered 0. driveFields is spliced in right after
// the sectors value, so it must start with a comma or be empty. faults is inserted as raw JSON, an
// empty array by default.
std::string DiskWith(const std::string& driveFields, const std::string& faults = "[]") {
    return R"({"disks": [{"number": 0, "drive": {"sectors": 4096)" + driveFields + R"(}, "faults": )" + faults + "}]}";
}

// Returns the error's place and message joined by ": ", or "no error" if the text parses.
// Exceptions other than DescriptionError pass through.
std::string ErrorOf(const std::string& text) {
    try {
        Machine::FromJson(text);
    } catch (const DescriptionError& e) {
        return e.Place() + ": " + e.what();
    }
    return "no error";
}

// One vendor-unique request through the drive; the reply page, or empty when a phase failed.
std::vector<uint8_t> Ask(AtaDrive& drive, brand::VuRequest request) {
    std::vector<uint8_t> sector(512, 0), reply(512, 0xCF);
    sector[0] = request.code;
    sector[1] = request.subcode;
    AtaCommand c = NonData(brand::kVuOpcode, brand::kVuCommandPhase);
    c.dir = DataDir::Out;
    c.data = sector.data();
    c.dataBytes = 512;
    if (Status(drive.Execute(c)) != ata::kStatusGood) return {};
    c = NonData(brand::kVuOpcode, brand::kVuDataPhase);
    c.dir = DataDir::In;
    c.data = reply.data();
    c.dataBytes = 512;
    if (Status(drive.Execute(c)) != ata::kStatusGood) return {};
    return reply;
}

std::string FieldText(const std::vector<uint8_t>& b, std::size_t at, std::size_t n = 16) {
    std::string s(reinterpret_cast<const char*>(&b[at]), n);
    return s.substr(0, s.find('\0'));
}

}  // namespace

// Slots given as {} keep an empty key, and slots past the three listed stay empty. Numbers may be
// given as hex strings ("0x2"), and firmwareName as a byte array, so 200 becomes 0xC8. An eeprom
// block without a serial leaves eepromSerial empty.
TEST(VendorDescription, VendorObjectReachesTheDrive) {
    const auto m = Machine::FromJson(DiskWith(R"(, "serial": "S1", "vendor": {
        "platformName": "xxTulipyy", "platformVersion": "7",
        "slots": [{"key": "AGING", "value": "12.5"}, {}, {"key": "1ST ECTABLESIZE", "value": "9"}],
        "temperature": 255, "sataSpeed": "0x2", "reservedSpace": 87,
        "firmwareName": [65, 66, 200, 67], "senseWord": "0x0402",
        "eeprom": {"key": [1, 2, 3], "worldWideName": "0x5001020304050607", "pcba": "P-1"}})",
        R"([{"kind": "bad-magic", "request": "0x0D53", "remaining": 1},
            {"kind": "zero-data", "opcode": "0xFF", "features": "0xFD", "request": "0x0A07"}])"));
    const VendorConfig& v = m->FindDisk(0)->Drive().Config().vendor;
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(v.platformName, "xxTulipyy");
    EXPECT_EQ(v.slots[0].value, "12.5");
    EXPECT_TRUE(v.slots[1].key.empty());
    EXPECT_EQ(v.slots[2].key, "1ST ECTABLESIZE");
    EXPECT_TRUE(v.slots[5].key.empty());
    EXPECT_EQ(v.sataSpeed, 2u);
    EXPECT_EQ(v.firmwareName, "AB\xC8" "C");
    EXPECT_EQ(v.senseWord, 0x0402);
    EXPECT_EQ((v.eepromKey), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(v.eepromWorldWideName, 0x5001020304050607ULL);
    EXPECT_FALSE(v.eepromSerial.has_value());

    AtaDrive& drive = m->FindDisk(0)->Drive();
    const std::vector<uint8_t> hw = Ask(drive, brand::kHardwarePageRequest);
    ASSERT_FALSE(hw.empty());
    EXPECT_EQ(FieldText(hw, 0), "xxTulipyy");
    // The bad-magic fault with remaining 1 inverts the first magic byte of the reserved-space
    // reply once: 'B' (0x42) becomes 0xBD. The next request answers normally.
    EXPECT_EQ(Ask(drive, brand::kReservedSpaceRequest)[0], 0xBD);          // the magic inverted, once
    EXPECT_EQ(Ask(drive, brand::kReservedSpaceRequest)[0], 'B');
    EXPECT_EQ(Ask(drive, brand::kFirmwareNameRequest), std::vector<uint8_t>(512, 0));  // zero-data
    EXPECT_EQ(Ask(drive, brand::kTemperatureRequest)[16], 255);
}

// Each message is prefixed with the JSON path of the offending value. The limits checked are: 16
// bytes for platformName and slot values, 6 slots, 8 bytes for firmwareName, three bytes for the
// eeprom key, 255 per page byte, and 65535 for senseWord. Fault fields must fit their kind, a
// fault's request must be at most 0xFFFF, and host files accept only their own kinds. The
// 17-character strings sit one byte over their limits.
TEST(VendorDescription, ErrorsNameThePlace) {
    const struct {
        std::string text, error;
    } cases[] = {
        {DiskWith(R"(, "vendor": {"platfrom": "X"})"), "disks[0].drive.vendor.platfrom: unknown field"},
        {DiskWith(R"(, "vendor": {"platformName": "BRAMBLE-BRAMBLE-X"})"),
         "disks[0].drive.vendor.platformName: longer than 16 bytes"},
        {DiskWith(R"(, "vendor": {"slots": [{"key": "K", "value": "12345678901234567"}]})"),
         "disks[0].drive.vendor.slots[0].value: longer than 16 bytes"},
        {DiskWith(R"(, "vendor": {"slots": [{}, {}, {}, {}, {}, {}, {}]})"), "disks[0].drive.vendor.slots: more than 6 slots"},
        {DiskWith(R"(, "vendor": {"firmwareName": "123456789"})"), "disks[0].drive.vendor.firmwareName: longer than 8 bytes"},
        {DiskWith(R"(, "vendor": {"eeprom": {"key": [1, 2]}})"),
         "disks[0].drive.vendor.eeprom.key: expected three byte values (LBA low, mid, high)"},
        {DiskWith(R"(, "vendor": {"eeprom": {"page": [1, 256]}})"), "disks[0].drive.vendor.eeprom.page[1]: must be at most 255"},
        {DiskWith(R"(, "vendor": {"senseWord": "0x10000"})"), "disks[0].drive.vendor.senseWord: must be at most 65535"},
        {DiskWith("", R"([{"kind": "bad-magic", "opcode": 255}])"),
         "disks[0].faults[0].opcode: unknown field for a fault of kind \"bad-magic\""},
        {DiskWith("", R"([{"kind": "ata-error", "request": "0x10000"}])"), "disks[0].faults[0].request: out of range"},
        {R"({"hostFiles": [{"name": "_RBuf_", "faults": [{"kind": "open"}]}]})",
         "hostFiles[0].faults[0].kind: fault kind \"open\" does not apply to a host file"},
        {R"({"hostFiles": [{"nmae": "x"}]})", "hostFiles[0].nmae: unknown field"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.error);
}

// In the default machine, disks 0 and 1 are brand drives of the two platforms, and disk 2 is not.
// For each brand drive, the vendor firmware name must match the 8 bytes at IDENTIFY offset 340.
// Disk 2 aborts both the vendor channel and the keyed eeprom read, while disk 0 accepts that read.
TEST(VendorDescription, DefaultMachineHasTwoBrandDrivesOfTheTwoPlatforms) {
    const auto m = Machine::Default();
    const struct {
        int disk;
        const char* platform;
        const char* firmwareName;
    } brandDrives[] = {{0, "BRAMBLE", brand::kBrandFixtureFirmware[0].name}, {1, "TULIP", brand::kBrandFixtureFirmware[1].name}};
    for (const auto& b : brandDrives) {
        SCOPED_TRACE(b.disk);
        AtaDrive& drive = m->FindDisk(b.disk)->Drive();
        const std::vector<uint8_t> hw = Ask(drive, brand::kHardwarePageRequest);
        ASSERT_FALSE(hw.empty());
        EXPECT_EQ(FieldText(hw, 0), b.platform);
        EXPECT_EQ(FieldText(Ask(drive, brand::kFirmwareNameRequest), 0, 9), b.firmwareName);
        EXPECT_EQ(FieldText(Ask(drive, brand::kTemperatureRequest), 0, 4), "BrMb");
        // The product identifier names the same firmware as the vendor-unique read.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&drive.IdentifyData()[340]), 8), b.firmwareName);
    }
    AtaDrive& other = m->FindDisk(2)->Drive();
    EXPECT_TRUE(Ask(other, brand::kHardwarePageRequest).empty());
    std::vector<uint8_t> page(512);
    AtaCommand eeprom = Command(brand::kEepromOpcode, 0, 0, DataDir::In, &page);
    eeprom.current.features = brand::kEepromKeyRead;
    eeprom.current.lbaLow = brand::kEepromRegisterKey[0];
    eeprom.current.lbaMid = brand::kEepromRegisterKey[1];
    eeprom.current.lbaHigh = brand::kEepromRegisterKey[2];
    EXPECT_EQ(Error(other.Execute(eeprom)), ata::kErrorAbrt);
    EXPECT_EQ(Status(m->FindDisk(0)->Drive().Execute(eeprom)), ata::kStatusGood);
}

// The named rule meets a file whose name contains "_rbuf_" regardless of case. The write it meets
// is cut to 512 allowed bytes with error 112, while a log file's write passes. The unnamed rule
// with remaining 1 fails the first open of any file with error 32, and the next open succeeds.
TEST(VendorDescription, HostFileFaultsMeetTheFilesTheyName) {
    const auto m = Machine::FromJson(R"({"hostFiles": [
        {"name": "_rbuf_", "faults": [{"kind": "disk-full", "offsetFirst": 1024}]},
        {"faults": [{"kind": "file-open-error", "error": 32, "remaining": 1}]}]})");
    // A dump file (the name compared without regard to case) fills up at 1 KiB.
    const FileFaultEffect full = m->HostFileFault(FileOp::Write, "/exe/_RBuf_20260310140305.bin", 512, 1024);
    EXPECT_EQ(full.error, 112u);
    EXPECT_EQ(full.allowedBytes, 512u);
    EXPECT_EQ(m->HostFileFault(FileOp::Write, "/exe/Log/DevEventLog.log", 512, 1024).error, 0u);
    // The rule without a name meets every host file, once.
    EXPECT_EQ(m->HostFileFault(FileOp::Open, "/exe/Log/DevEventLog.log", 0, 0).error, 32u);
    EXPECT_EQ(m->HostFileFault(FileOp::Open, "/exe/Log/DevEventLog.log", 0, 0).error, 0u);

    // MachineBuilder attaches the same kind of rule in code: a write-error fault for files named
    // _WBuf_, which returns error 29 there and leaves an _RBuf_ file alone.
    Fault writeError{"file-write-error"};
    const auto built = MachineBuilder().HostFileFault("_WBuf_", writeError).Build();
    EXPECT_EQ(built->HostFileFault(FileOp::Write, "/x/_WBuf_1.bin", 0, 512).error, 29u);
    EXPECT_EQ(built->HostFileFault(FileOp::Write, "/x/_RBuf_1.bin", 0, 512).error, 0u);
}
