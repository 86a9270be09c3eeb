/*
 * Checks each value of a parsed JSON machine description and turns it into a typed value. Every
 * problem goes through Fail as a DescriptionError that names a dotted place, which Join and Index
 * build as reading goes deeper. Numbers may come as JSON numbers or as texts; texts go through
 * NumberText. Object checks every key against its allowed field list before anything is read, then
 * looks fields up with Find and Need.
 */
#include "platform/sim/DescriptionReader.h"

#include <algorithm>
#include <cctype>

namespace sim::reader {

namespace {

// The value of a decimal or "0x" hexadecimal number text: digits only, no sign or blanks.
uint64_t NumberText(const std::string& text, const std::string& place) {
    // "0x" alone is not taken as hex: it stays a decimal text, and its 'x' then fails the digit
    // check.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!ok) Fail(place, "expected a number (decimal, or hexadecimal as \"0x...\")");
    try {
        // The digits are already checked, so only a value wider than 64 bits can throw here, for
        // example "0x" followed by 17 hex digits; that throw becomes an "out of range" error at
        // this place.
        return std::stoull(digits, nullptr, hex ? 16 : 10);
    } catch (const std::exception&) {
        Fail(place, "out of range");
    }
}

}  // namespace

void Fail(const std::string& place, const std::string& what) { throw DescriptionError(place, what); }

// An empty place is the top level, so Join("", "disks") gives "disks" and Join("disks[0]",
// "drive") gives "disks[0].drive".
std::string Join(const std::string& place, const std::string& key) { return place.empty() ? key : place + "." + key; }
std::string Index(const std::string& place, std::size_t i) { return place + "[" + std::to_string(i) + "]"; }

uint64_t Unsigned(const json& j, const std::string& place, uint64_t max) {
    uint64_t v = 0;
    // The unsigned test must come first, because an unsigned JSON number also counts as an
    // integer. A signed integer that reaches the next branch is therefore negative. A fractional
    // number such as 1.5 falls through to "expected a number".
    if (j.is_number_unsigned()) {
        v = j.get<uint64_t>();
    } else if (j.is_number_integer()) {
        Fail(place, "must not be negative");
    } else if (j.is_string()) {
        v = NumberText(j.get<std::string>(), place);
    } else {
        Fail(place, "expected a number");
    }
    // The bound applies to both JSON numbers and number texts; Bytes passes 255 here.
    if (v > max) Fail(place, "must be at most " + std::to_string(max));
    return v;
}

int64_t Signed(const json& j, const std::string& place, int64_t min, int64_t max) {
    int64_t v = 0;
    // An unsigned JSON value above the int64 range would wrap when read as int64_t, so it is
    // refused first. For example, 9223372036854775808 with max = INT64_MAX fails here.
    if (j.is_number_integer()) {
        if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(max))
            Fail(place, "must be at most " + std::to_string(max));
        v = j.get<int64_t>();
    } else if (j.is_string()) {
        const std::string t = j.get<std::string>();
        const bool negative = !t.empty() && t[0] == '-';
        const uint64_t magnitude = NumberText(negative ? t.substr(1) : t, place);
        // The magnitude is checked against the bound of its sign before it becomes a signed
        // value; the most negative value has no positive counterpart, so a negative one is
        // formed from the magnitude less one.
        const uint64_t limit = negative ? uint64_t{0} - static_cast<uint64_t>(std::min<int64_t>(min, 0))
                                        : static_cast<uint64_t>(std::max<int64_t>(max, 0));
        if (magnitude > limit) Fail(place, "out of range");
        // With min = INT64_MIN, the text "-9223372036854775808" gives magnitude 2^63 and limit
        // 2^63, and -(2^63 - 1) - 1 yields INT64_MIN without overflow. The text "-0" has magnitude
        // 0 and gives 0.
        v = negative && magnitude != 0 ? -static_cast<int64_t>(magnitude - 1) - 1 : static_cast<int64_t>(magnitude);
    } else {
        Fail(place, "expected a number");
    }
    // The limit above is clamped at zero, so this check still catches text values below a positive
    // min or above a negative max, as well as every JSON number.
    if (v < min || v > max) Fail(place, "must be from " + std::to_string(min) + " to " + std::to_string(max));
    return v;
}

std::string Text(const json& j, const std::string& place) {
    if (!j.is_string()) Fail(place, "expected a text");
    return j.get<std::string>();
}

bool Bool(const json& j, const std::string& place) {
    if (!j.is_boolean()) Fail(place, "expected true or false");
    return j.get<bool>();
}

const json& List(const json& j, const std::string& place) {
    if (!j.is_array()) Fail(place, "expected a list");
    return j;
}

std::vector<uint8_t> Bytes(const json& j, const std::string& place) {
    if (!j.is_array()) Fail(place, "expected a list of byte values");
    std::vector<uint8_t> out;
    // Each item is read at its own place, such as "boot[2]", so a 256 there is reported at that
    // item.
    for (std::size_t i = 0; i < j.size(); ++i) out.push_back(static_cast<uint8_t>(Unsigned(j[i], Index(place, i), 255)));
    return out;
}

Object::Object(const json& j, std::string place, std::initializer_list<const char*> fields)
    : j_(j), place_(std::move(place)) {
    // An empty place means the whole description, which is reported as "top level" because an
    // empty place would say nothing.
    if (!j.is_object()) Fail(place_.empty() ? "top level" : place_, "expected an object");
    for (const auto& item : j.items())
        if (std::none_of(fields.begin(), fields.end(), [&](const char* f) { return item.key() == f; }))
            Fail(At(item.key()), "unknown field");
}

// A null result means the field is absent; the typed readers in the header then leave their target
// unchanged.
const json* Object::Find(const char* key) const {
    const auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
}

const json& Object::Need(const char* key) const {
    const json* j = Find(key);
    if (j == nullptr) Fail(At(key), "missing required value");
    return *j;
}

}  // namespace sim::reader
