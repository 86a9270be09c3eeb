// The strict readers every section of a machine description is read with: each value is checked
// for its type and range, and every problem is a DescriptionError naming its place, such as
// "disks[1].drive.model" (docs/machine-description.md).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/DescriptionPlace.h"
#include "platform/sim/Machine.h"

namespace sim::reader {

using nlohmann::json;

// A JSON number, or a text holding a decimal or "0x" hexadecimal number; never negative.
uint64_t Unsigned(const json& j, const std::string& place, uint64_t max = std::numeric_limits<uint64_t>::max());
// A JSON number, or a text holding one with an optional "-", from `min` to `max`.
int64_t Signed(const json& j, const std::string& place, int64_t min, int64_t max);
std::string Text(const json& j, const std::string& place);
bool Bool(const json& j, const std::string& place);
// `j` itself, once it is a list.
const json& List(const json& j, const std::string& place);
// A list of byte values.
std::vector<uint8_t> Bytes(const json& j, const std::string& place);

// One of the named texts, as its value.
template <class T>
T Choice(const json& j, const std::string& place, const std::vector<std::pair<const char*, T>>& choices) {
    if (j.is_string()) {
        const std::string t = j.get<std::string>();
        for (const auto& [name, value] : choices)
            if (t == name) return value;
    }
    std::string list;
    for (const auto& c : choices) list += std::string(list.empty() ? "" : ", ") + "\"" + c.first + "\"";
    Fail(place, "expected one of " + list);
}

// An object whose fields are checked against the fields it may have before anything is read,
// so that a misspelt field is reported as unknown rather than as a missing one. The readers of
// a field leave the target as it is when the field is absent.
class Object {
public:
    Object(const json& j, std::string place, std::initializer_list<const char*> fields);

    std::string At(const std::string& key) const { return Join(place_, key); }
    const json* Find(const char* key) const;
    const json& Need(const char* key) const;

    template <class T>
    void Unsigned(const char* key, T& target, uint64_t max = std::numeric_limits<T>::max()) const {
        if (const json* j = Find(key)) target = static_cast<T>(reader::Unsigned(*j, At(key), max));
    }
    template <class T>
    void Unsigned(const char* key, std::optional<T>& target, uint64_t max = std::numeric_limits<T>::max()) const {
        if (const json* j = Find(key)) target = static_cast<T>(reader::Unsigned(*j, At(key), max));
    }
    template <class T>
    void Signed(const char* key, T& target, int64_t min, int64_t max) const {
        if (const json* j = Find(key)) target = static_cast<T>(reader::Signed(*j, At(key), min, max));
    }
    void Text(const char* key, std::string& target) const {
        if (const json* j = Find(key)) target = reader::Text(*j, At(key));
    }
    void Bool(const char* key, bool& target) const {
        if (const json* j = Find(key)) target = reader::Bool(*j, At(key));
    }

private:
    const json& j_;
    std::string place_;
};

}  // namespace sim::reader
