// The `vendor` object of a drive description: the brand drive's hardware page, query values,
// firmware name, sense word and EEPROM. Strict like the rest of the description: unknown fields,
// wrong types and values out of range are errors that name their place.
#include "platform/sim/VendorDescription.h"

#include <algorithm>

#include "platform/sim/DescriptionReader.h"

namespace sim {

namespace {

using nlohmann::json;

using namespace reader;

// A text, or a list of byte values for bytes a JSON text cannot carry one by one (80h and above).
std::string TextOrBytes(const json& j, const std::string& place) {
    if (j.is_array()) {
        const std::vector<uint8_t> b = Bytes(j, place);
        return std::string(b.begin(), b.end());
    }
    if (!j.is_string()) Fail(place, "expected a text or a list of byte values");
    return j.get<std::string>();
}

void ReadEeprom(const json& j, const std::string& place, VendorConfig& v) {
    const Object o(j, place, {"key", "worldWideName", "serial", "pcba", "page"});
    if (const json* k = o.Find("key")) {
        const std::vector<uint8_t> key = Bytes(*k, o.At("key"));
        if (key.size() != v.eepromKey.size()) Fail(o.At("key"), "expected three byte values (LBA low, mid, high)");
        std::copy(key.begin(), key.end(), v.eepromKey.begin());
    }
    o.Unsigned("worldWideName", v.eepromWorldWideName);
    if (const json* s = o.Find("serial")) v.eepromSerial = Text(*s, o.At("serial"));
    o.Text("pcba", v.eepromPcba);
    if (const json* p = o.Find("page")) v.eepromPage = Bytes(*p, o.At("page"));
}

}  // namespace

void ReadVendorDescription(const json& j, const std::string& place, VendorConfig& v) {
    const Object o(j, place, {"platformName", "platformVersion", "slots", "hardwarePage", "temperature", "sataSpeed",
                              "reservedSpace", "firmwareName", "senseWord", "eeprom"});
    v.enabled = true;
    o.Text("platformName", v.platformName);
    o.Text("platformVersion", v.platformVersion);
    if (const json* f = o.Find("slots")) {
        if (List(*f, o.At("slots")).size() > v.slots.size()) Fail(o.At("slots"), "more than 6 slots");
        // The list gives the slots in order; slots it leaves out are absent.
        v.slots = {};
        for (std::size_t i = 0; i < f->size(); ++i) {
            const Object slot((*f)[i], Index(o.At("slots"), i), {"key", "value"});
            slot.Text("key", v.slots[i].key);
            slot.Text("value", v.slots[i].value);
        }
    }
    if (const json* f = o.Find("hardwarePage")) v.hardwarePage = Bytes(*f, o.At("hardwarePage"));
    o.Unsigned("temperature", v.temperature);
    o.Unsigned("sataSpeed", v.sataSpeed);
    o.Unsigned("reservedSpace", v.reservedSpace);
    if (const json* f = o.Find("firmwareName")) v.firmwareName = TextOrBytes(*f, o.At("firmwareName"));
    o.Unsigned("senseWord", v.senseWord);
    if (const json* f = o.Find("eeprom")) ReadEeprom(*f, o.At("eeprom"), v);
}

}  // namespace sim
