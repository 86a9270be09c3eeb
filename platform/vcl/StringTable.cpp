#include "platform/vcl/StringTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

extern const unsigned char quillbox_string_table[];
extern const std::size_t quillbox_string_table_size;

namespace {

struct Table {
    std::map<int, std::string> texts;
    std::vector<int> bases;
};

// Read once from the compiled-in file; a table that cannot be read is empty (every LoadStr
// then gives the empty text, as for a missing id).
const Table& TheTable() {
    static const Table* table = [] {
        auto* t = new Table;
        try {
            const auto doc = nlohmann::json::parse(
                std::string(reinterpret_cast<const char*>(quillbox_string_table), quillbox_string_table_size));
            for (const auto& block : doc.at("blocks")) {
                const int base = block.at("base").get<int>();
                t->bases.push_back(base);
                for (const auto& [key, value] : block.at("texts").items())
                    t->texts[base + std::stoi(key)] = value.get<std::string>();
            }
        } catch (const std::exception&) {
            t->texts.clear();
            t->bases.clear();
        }
        std::sort(t->bases.begin(), t->bases.end());
        return t;
    }();
    return *table;
}

}  // namespace

namespace Sysutils {

System::AnsiString LoadStr(int Ident) {
    const auto& texts = TheTable().texts;
    const auto it = texts.find(Ident);
    return it == texts.end() ? System::AnsiString() : System::AnsiString(it->second);
}

}  // namespace Sysutils

namespace vcl {
std::vector<int> StringTableBases() { return TheTable().bases; }
}  // namespace vcl
