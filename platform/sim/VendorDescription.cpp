// The `vendor` object of a drive description: the brand drive's hardware page, query values,
// firmware name, sense word and EEPROM. Strict like the rest of the description: unknown fields,
// wrong types and values out of range are errors that name their place.
#include "platform/sim/VendorDescription.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "platform/sim/Machine.h"

namespace sim {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& place, const std::string& what) { throw DescriptionError(place, what); }

std::string Index(const std::string& place, std::size_t i) { return place + "[" + std::to_string(i) + "]"; }

void OnlyFields(const json& j, const std::string& place, std::initializer_list<const char*> fields) {
    if (!j.is_object()) Fail(place, "expected an object");
    for (const auto& item : j.items())
        if (std::none_of(fields.begin(), fields.end(), [&](const char* f) { return item.key() == f; }))
            Fail(place + "." + item.key(), "unknown field");
}

// A JSON number, or a text holding a decimal or "0x" hexadecimal number.
uint64_t Number(const json& j, const std::string& place, uint64_t max) {
    uint64_t v = 0;
    if (j.is_number_unsigned()) {
        v = j.get<uint64_t>();
    } else if (j.is_number_integer()) {
        Fail(place, "must not be negative");
    } else if (j.is_string()) {
        const std::string t = j.get<std::string>();
        const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        const std::string digits = hex ? t.substr(2) : t;
        const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
            return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (!ok || digits.size() > (hex ? 16u : 20u)) Fail(place, "expected a number (decimal, or hexadecimal as \"0x...\")");
        try {
            v = std::stoull(digits, nullptr, hex ? 16 : 10);
        } catch (const std::exception&) {
            Fail(place, "expected a number (decimal, or hexadecimal as \"0x...\")");
        }
    } else {
        Fail(place, "expected a number");
    }
    if (v > max) Fail(place, "must be at most " + std::to_string(max));
    return v;
}

std::string Text(const json& j, const std::string& place) {
    if (!j.is_string()) Fail(place, "expected a text");
    return j.get<std::string>();
}

std::vector<uint8_t> Bytes(const json& j, const std::string& place) {
    if (!j.is_array()) Fail(place, "expected a list of byte values");
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < j.size(); ++i) out.push_back(static_cast<uint8_t>(Number(j[i], Index(place, i), 255)));
    return out;
}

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
    OnlyFields(j, place, {"key", "worldWideName", "serial", "pcba", "page"});
    if (const auto it = j.find("key"); it != j.end()) {
        const std::vector<uint8_t> key = Bytes(*it, place + ".key");
        if (key.size() != v.eepromKey.size()) Fail(place + ".key", "expected three byte values (LBA low, mid, high)");
        std::copy(key.begin(), key.end(), v.eepromKey.begin());
    }
    if (const auto it = j.find("worldWideName"); it != j.end())
        v.eepromWorldWideName = Number(*it, place + ".worldWideName", std::numeric_limits<uint64_t>::max());
    if (const auto it = j.find("serial"); it != j.end()) v.eepromSerial = Text(*it, place + ".serial");
    if (const auto it = j.find("pcba"); it != j.end()) v.eepromPcba = Text(*it, place + ".pcba");
    if (const auto it = j.find("page"); it != j.end()) v.eepromPage = Bytes(*it, place + ".page");
}

}  // namespace

void ReadVendorDescription(const json& j, const std::string& place, VendorConfig& v) {
    OnlyFields(j, place, {"platformName", "platformVersion", "slots", "hardwarePage", "temperature", "sataSpeed",
                          "reservedSpace", "firmwareName", "senseWord", "eeprom"});
    v.enabled = true;
    auto at = [&](const char* key) { return place + "." + key; };
    auto find = [&](const char* key) -> const json* {
        const auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    };
    if (const json* f = find("platformName")) v.platformName = Text(*f, at("platformName"));
    if (const json* f = find("platformVersion")) v.platformVersion = Text(*f, at("platformVersion"));
    if (const json* f = find("slots")) {
        if (!f->is_array()) Fail(at("slots"), "expected a list");
        if (f->size() > v.slots.size()) Fail(at("slots"), "more than 6 slots");
        // The list gives the slots in order; slots it leaves out are absent.
        v.slots = {};
        for (std::size_t i = 0; i < f->size(); ++i) {
            const std::string slotAt = Index(at("slots"), i);
            const json& slot = (*f)[i];
            OnlyFields(slot, slotAt, {"key", "value"});
            if (const auto k = slot.find("key"); k != slot.end()) v.slots[i].key = Text(*k, slotAt + ".key");
            if (const auto k = slot.find("value"); k != slot.end()) v.slots[i].value = Text(*k, slotAt + ".value");
        }
    }
    if (const json* f = find("hardwarePage")) v.hardwarePage = Bytes(*f, at("hardwarePage"));
    if (const json* f = find("temperature")) v.temperature = static_cast<uint32_t>(Number(*f, at("temperature"), 0xFFFFFFFF));
    if (const json* f = find("sataSpeed")) v.sataSpeed = static_cast<uint32_t>(Number(*f, at("sataSpeed"), 0xFFFFFFFF));
    if (const json* f = find("reservedSpace"))
        v.reservedSpace = static_cast<uint32_t>(Number(*f, at("reservedSpace"), 0xFFFFFFFF));
    if (const json* f = find("firmwareName")) v.firmwareName = TextOrBytes(*f, at("firmwareName"));
    if (const json* f = find("senseWord")) v.senseWord = static_cast<uint16_t>(Number(*f, at("senseWord"), 0xFFFF));
    if (const json* f = find("eeprom")) ReadEeprom(*f, at("eeprom"), v);
}

}  // namespace sim
