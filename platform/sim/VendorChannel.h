// What a brand drive answers beyond the ATA command set: the vendor-unique channel (opcode FFh:
// hardware page, query pages, firmware name, sense data) and the EEPROM read (opcode E4h). A drive
// whose `VendorConfig::enabled` is false (another maker's drive) aborts both opcodes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brand/BrandValues.h"

namespace sim {

struct HardwareSlot {
    std::string key;     // the key field, at most 16 bytes (empty: absent)
    std::string value;   // the value field, at most 16 bytes (empty: absent)
};

// The description of a brand drive's vendor-unique answers. A default-constructed one is the
// brand's "BRAMBLE" 2.0 fixture page with neutral query values; `enabled` still has to be set.
struct VendorConfig {
    bool enabled = false;              // answers opcodes FFh and E4h

    // Hardware page.
    std::string platformName = brand::kBrambleFixturePage.platformName;       // at most 16 bytes
    std::string platformVersion = brand::kBrambleFixturePage.platformVersion; // at most 16 bytes
    std::array<HardwareSlot, brand::kHwSlotCount> slots = FixtureSlots(brand::kBrambleFixturePage);
    std::vector<uint8_t> hardwarePage; // when not empty: the page's first bytes as given, the
                                       // rest zero, in place of the fields above

    // Query values (bytes 16-19 of their pages).
    uint32_t temperature = brand::kTemperatureLow;
    uint32_t sataSpeed = brand::kSataSpeed6G;
    uint32_t reservedSpace = 100;      // percent of the reserved space still available

    std::string firmwareName;          // at most 8 bytes, any byte values
    std::optional<uint16_t> senseWord; // a fixed sense word; absent: the last error's

    // EEPROM.
    std::array<uint8_t, 3> eepromKey = {brand::kEepromRegisterKey[0], brand::kEepromRegisterKey[1],
                                        brand::kEepromRegisterKey[2]};  // the key the drive accepts
    std::optional<uint64_t> eepromWorldWideName;  // absent: the drive's world wide name
    std::optional<std::string> eepromSerial;      // absent: the drive's serial number
    std::string eepromPcba;                       // at most 32 bytes
    std::vector<uint8_t> eepromPage;   // when not empty: the identity page's first bytes as
                                       // given, the rest FFh, in place of the fields above

    static std::array<HardwareSlot, brand::kHwSlotCount> FixtureSlots(const brand::HardwarePageValues& page);
};

// The brand's fixture configurations of the two platforms, enabled, with `firmwareName`.
VendorConfig BrambleVendor(const std::string& firmwareName = brand::kBrandFixtureFirmware[0].name);
VendorConfig TulipVendor(const std::string& firmwareName = brand::kBrandFixtureFirmware[1].name);

// Checks the sizes of a vendor description; throws DescriptionError naming `place` + the field.
void CheckVendorConfig(const VendorConfig& vendor, const std::string& place);

// The pages as the drive sends them (512 bytes each). `driveWwn` and `driveSerial` fill the EEPROM
// fields the description leaves out.
std::vector<uint8_t> BuildHardwarePage(const VendorConfig& vendor);
std::vector<uint8_t> BuildQueryPage(brand::VuRequest request, uint32_t value, uint32_t magic = brand::kQueryMagic);
std::vector<uint8_t> BuildFirmwareNamePage(const VendorConfig& vendor);
std::vector<uint8_t> BuildSensePage(uint16_t senseWord);
std::vector<uint8_t> BuildEepromKeyReply();
std::vector<uint8_t> BuildEepromPage(const VendorConfig& vendor, uint8_t page, uint64_t driveWwn,
                                     const std::string& driveSerial);

// The drive's vendor-unique state between commands.
struct VendorState {
    std::optional<std::array<uint8_t, brand::kVuCommandBlockBytes>> pending;  // latched command block
    bool eepromOpen = false;           // a key read succeeded; the next page read is accepted
    std::optional<uint16_t> lastError; // error register | status << 8 of the last failed command
};

}  // namespace sim
