// The vendor-unique channel of a brand drive (opcode FFh): the command phase (features FCh) latches
// the command block of one request from its 512-byte sector, the data phase (features FDh) answers
// that request and forgets it. Unknown requests abort in the command phase, a data phase without a
// latched request aborts. Also the page builders of the channel and of the EEPROM read.
#include <algorithm>
#include <cstring>

#include "platform/sim/AtaDriveImpl.h"
#include "platform/sim/Machine.h"

namespace sim {

namespace {

// Every page built here has this size, and a command-phase sector must carry at least this many
// bytes.
constexpr uint32_t kPage = brand::kVuSectorBytes;

// Copies at most `bytes` bytes of text with no terminator, so the page's earlier fill (zero or
// FFh) pads the rest of the field.
void PutField(std::vector<uint8_t>& page, uint32_t offset, const std::string& text, uint32_t bytes) {
    std::memcpy(&page[offset], text.data(), std::min<std::size_t>(text.size(), bytes));
}

// Writes the value little endian: 0x1234 with bytes 2 stores 34h, then 12h.
void PutLe(std::vector<uint8_t>& page, uint32_t offset, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) page[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Only the first two bytes, code and subcode, are compared; the rest of the block is ignored.
bool IsRequest(const std::array<uint8_t, brand::kVuCommandBlockBytes>& block, brand::VuRequest r) {
    return block[0] == r.code && block[1] == r.subcode;
}

// These are the six requests that Reply can answer. Anything else is rejected in the command
// phase, so a latched block always has a reply.
bool KnownRequest(const std::array<uint8_t, brand::kVuCommandBlockBytes>& block) {
    for (brand::VuRequest r : {brand::kHardwarePageRequest, brand::kTemperatureRequest, brand::kSataSpeedRequest,
                               brand::kReservedSpaceRequest, brand::kFirmwareNameRequest, brand::kSenseRequest})
        if (IsRequest(block, r)) return true;
    return false;
}

// A text exactly `max` bytes long is accepted and fills its field with no terminator.
void CheckText(const std::string& text, std::size_t max, const std::string& place) {
    if (text.size() > max)
        throw DescriptionError(place, "longer than " + std::to_string(max) + " bytes");
}

// The page that answers a latched request.
std::vector<uint8_t> Reply(AtaDrive::Impl& d, const std::array<uint8_t, brand::kVuCommandBlockBytes>& block) {
    const VendorConfig& v = d.config.vendor;
    VendorState& state = d.vendorState;
    // The hardware and firmware-name pages leave the vendor state untouched.
    if (IsRequest(block, brand::kHardwarePageRequest)) return BuildHardwarePage(v);
    if (IsRequest(block, brand::kFirmwareNameRequest)) return BuildFirmwareNamePage(v);
    if (IsRequest(block, brand::kSenseRequest)) {
        // Sense data is reported once: the request clears the remembered error.
        const uint16_t word = v.senseWord ? *v.senseWord : state.lastError.value_or(0);
        // The remembered error is cleared even when a fixed senseWord was reported in its place.
        state.lastError.reset();
        return BuildSensePage(word);
    }
    const brand::VuRequest request{block[0], block[1]};
    // KnownRequest admitted only six requests, so whatever is not temperature or SATA speed here
    // is the reserved-space query.
    const uint32_t value = IsRequest(block, brand::kTemperatureRequest) ? v.temperature
                         : IsRequest(block, brand::kSataSpeedRequest)   ? v.sataSpeed
                                                                        : v.reservedSpace;
    Fault f;
    // The predicate accepts a "bad-magic" fault for any request when vuRequest is negative, and
    // otherwise only for this request's Id. When Take reports one, the page carries the bitwise
    // inverse of the magic.
    const bool badMagic = d.faults.Take(
        "bad-magic", [&](const Fault& x) { return x.vuRequest < 0 || x.vuRequest == request.Id(); }, f);
    return BuildQueryPage(request, value, badMagic ? ~brand::kQueryMagic : brand::kQueryMagic);
}

}  // namespace

std::array<HardwareSlot, brand::kHwSlotCount> VendorConfig::FixtureSlots(const brand::HardwarePageValues& page) {
    std::array<HardwareSlot, brand::kHwSlotCount> slots;
    // Each slot pairs its fixed key word with the value of the same index on the given page.
    for (int k = 0; k < brand::kHwSlotCount; ++k) slots[k] = {brand::kHwSlotKeyWords[k], page.slotValues[k]};
    return slots;
}

VendorConfig BrambleVendor(const std::string& firmwareName) {
    // The default-constructed config already holds the Bramble fixture page, so only enabling and
    // the name are set.
    VendorConfig v;
    v.enabled = true;
    v.firmwareName = firmwareName;
    return v;
}

// Tulip replaces the platform fields and slots with its own fixture page and lowers the SATA speed
// to 3G.
VendorConfig TulipVendor(const std::string& firmwareName) {
    VendorConfig v;
    v.enabled = true;
    v.platformName = brand::kTulipFixturePage.platformName;
    v.platformVersion = brand::kTulipFixturePage.platformVersion;
    v.slots = VendorConfig::FixtureSlots(brand::kTulipFixturePage);
    v.sataSpeed = brand::kSataSpeed3G;
    v.firmwareName = firmwareName;
    return v;
}

void CheckVendorConfig(const VendorConfig& v, const std::string& place) {
    CheckText(v.platformName, brand::kHwFieldBytes, place + ".platformName");
    CheckText(v.platformVersion, brand::kHwFieldBytes, place + ".platformVersion");
    for (int k = 0; k < brand::kHwSlotCount; ++k) {
        const std::string at = place + ".slots[" + std::to_string(k) + "]";
        CheckText(v.slots[k].key, brand::kHwFieldBytes, at + ".key");
        CheckText(v.slots[k].value, brand::kHwFieldBytes, at + ".value");
    }
    // A raw page shorter than a full page is accepted; BuildHardwarePage pads it with zeros.
    if (v.hardwarePage.size() > kPage) throw DescriptionError(place + ".hardwarePage", "longer than 512 bytes");
    CheckText(v.firmwareName, brand::kFirmwareNameBytes, place + ".firmwareName");
    // The serial is checked only when given. The drive's own serial used in its place is cut to
    // the field length by PutField.
    if (v.eepromSerial) CheckText(*v.eepromSerial, brand::kEepromTextBytes, place + ".eeprom.serial");
    CheckText(v.eepromPcba, brand::kEepromTextBytes, place + ".eeprom.pcba");
    if (v.eepromPage.size() > kPage) throw DescriptionError(place + ".eeprom.page", "longer than 512 bytes");
}

std::vector<uint8_t> BuildHardwarePage(const VendorConfig& v) {
    std::vector<uint8_t> page(kPage, 0);
    // A raw hardware page replaces all the named fields; none of them is written over it.
    if (!v.hardwarePage.empty()) {
        std::copy(v.hardwarePage.begin(), v.hardwarePage.end(), page.begin());
        return page;
    }
    PutField(page, brand::kHwPlatformNameOffset, v.platformName, brand::kHwFieldBytes);
    PutField(page, brand::kHwPlatformVersionOffset, v.platformVersion, brand::kHwFieldBytes);
    for (int k = 0; k < brand::kHwSlotCount; ++k) {
        PutField(page, brand::HwSlotKeyOffset(k), v.slots[k].key, brand::kHwFieldBytes);
        PutField(page, brand::HwSlotValueOffset(k), v.slots[k].value, brand::kHwFieldBytes);
    }
    return page;
}

std::vector<uint8_t> BuildQueryPage(brand::VuRequest request, uint32_t value, uint32_t magic) {
    std::vector<uint8_t> page(kPage, 0);
    // The layout is the magic, then an echo of code and subcode, then the value; all other bytes
    // are zero.
    PutLe(page, brand::kQueryMagicOffset, magic, 4);
    page[brand::kQueryEchoOffset] = request.code;
    page[brand::kQueryEchoOffset + 1] = request.subcode;
    PutLe(page, brand::kQueryValueOffset, value, 4);
    return page;
}

std::vector<uint8_t> BuildFirmwareNamePage(const VendorConfig& v) {
    std::vector<uint8_t> page(kPage, 0);
    PutField(page, 0, v.firmwareName, brand::kFirmwareNameBytes);
    return page;
}

std::vector<uint8_t> BuildSensePage(uint16_t senseWord) {
    std::vector<uint8_t> page(kPage, 0);
    PutLe(page, brand::kSenseWordOffset, senseWord, 2);
    return page;
}

std::vector<uint8_t> BuildEepromKeyReply() {
    std::vector<uint8_t> page(kPage, 0);
    // The key reply gives the magic, the page count and the page size, in that order.
    PutLe(page, 0, brand::kEepromKeyReplyMagic, 4);
    PutLe(page, 4, brand::kEepromPageCount, 2);
    PutLe(page, 6, kPage, 2);
    return page;
}

std::vector<uint8_t> BuildEepromPage(const VendorConfig& v, uint8_t number, uint64_t driveWwn,
                                     const std::string& driveSerial) {
    // EEPROM pages are filled with FFh, unlike the zero-filled pages of the channel.
    std::vector<uint8_t> page(kPage, 0xFF);
    // The raw page replaces only the identity page; other page numbers are always generated.
    if (number == brand::kEepromIdentityPage && !v.eepromPage.empty()) {
        std::copy(v.eepromPage.begin(), v.eepromPage.end(), page.begin());
        return page;
    }
    // Each generated page starts with its number and its size, 2 bytes each, little endian.
    PutLe(page, 0, number, 2);
    PutLe(page, 2, kPage, 2);
    // Pages other than the identity page stop here, so the rest of them stays FFh.
    if (number != brand::kEepromIdentityPage) return page;
    const uint64_t wwn = v.eepromWorldWideName.value_or(driveWwn);
    // The WWN is stored big endian, unlike the other fields: its most significant byte comes
    // first.
    for (uint32_t i = 0; i < brand::kEepromWwnBytes; ++i)
        page[brand::kEepromWwnOffset + i] = static_cast<uint8_t>(wwn >> (8 * (brand::kEepromWwnBytes - 1 - i)));
    // The text fields are NUL padded: a reader takes NUL, blank and FFh as their end.
    std::fill_n(page.begin() + brand::kEepromSerialOffset, 2 * brand::kEepromTextBytes, 0);
    PutField(page, brand::kEepromSerialOffset, v.eepromSerial.value_or(driveSerial), brand::kEepromTextBytes);
    PutField(page, brand::kEepromPcbaOffset, v.eepromPcba, brand::kEepromTextBytes);
    return page;
}

// ---- the drive's side ----

int VendorRequestOf(const AtaDrive::Impl& d, const AtaCommand& command) {
    // -1 means the command is not a vendor request.
    if (command.current.command != brand::kVuOpcode) return -1;
    if (command.current.features == brand::kVuCommandPhase) {
        if (command.dir != DataDir::Out || command.data == nullptr || command.dataBytes < 2) return -1;
        // In the command phase, the id comes from the first two bytes of the outgoing sector, code
        // high and subcode low. For example, bytes 01h, 02h give 0102h.
        return command.data[0] << 8 | command.data[1];
    }
    // The data phase is identified by the latched block, which is read here but not consumed.
    if (command.current.features == brand::kVuDataPhase && d.vendorState.pending)
        return (*d.vendorState.pending)[0] << 8 | (*d.vendorState.pending)[1];
    return -1;
}

void NoteForSense(AtaDrive::Impl& d, const AtaCommand& command, const AtaReply& reply) {
    const uint8_t opcode = command.current.command;
    // Vendor and EEPROM commands never overwrite lastError, so a sense request reports the last
    // failed ordinary command.
    if (opcode == brand::kVuOpcode || opcode == brand::kEepromOpcode) return;
    // Only a status with ERR set records an error; a successful command leaves the earlier one in
    // place.
    if ((reply.current.command & ata::kStatusErr) != 0)
        d.vendorState.lastError = static_cast<uint16_t>(reply.current.features | reply.current.command << 8);
}

void ExecuteVendorUnique(AtaDrive::Impl& d, CommandContext& ctx) {
    VendorState& state = d.vendorState;
    // A drive without vendor answers aborts every features value.
    if (!d.config.vendor.enabled) {
        ctx.Abort();
        return;
    }
    switch (ctx.Features()) {
    case brand::kVuCommandPhase: {
        // The opcode's row names its data phase (data in); the command sector of the command
        // phase travels the other way and is taken from the command itself.
        state.pending.reset();
        // pending is cleared before the checks, so a rejected command phase also forgets any
        // earlier latch.
        const AtaCommand& c = ctx.command;
        if (c.dir != DataDir::Out || c.data == nullptr || c.dataBytes < kPage) {
            ctx.Abort();
            return;
        }
        std::array<uint8_t, brand::kVuCommandBlockBytes> block;
        // Only the first kVuCommandBlockBytes bytes of the sector are kept.
        std::copy_n(c.data, block.size(), block.begin());
        if (!KnownRequest(block)) {
            ctx.Abort();
            return;
        }
        state.pending = block;
        return;
    }
    case brand::kVuDataPhase: {
        // A data phase with no latch aborts, so the second of two data phases in a row aborts.
        if (!state.pending) {
            ctx.Abort();
            return;
        }
        const auto block = *state.pending;
        // The latch is cleared before the reply is built, so each command phase is answered at
        // most once.
        state.pending.reset();
        const std::vector<uint8_t> page = Reply(d, block);
        ctx.DataIn(page.data(), kPage);  // a data phase without data-in completes without moving it
        return;
    }
    default:
        // Any features value other than the two phases aborts.
        ctx.Abort();
    }
}

}  // namespace sim
