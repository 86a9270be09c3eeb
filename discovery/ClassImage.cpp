// The class image index of a device class from its GUID text.
#include "discovery/ClassImage.h"

#include <string>

namespace discovery {

int32_t ClassImageIndexOf(SP_CLASSIMAGELIST_DATA& list, const char* guidText) {
    std::string text(guidText != nullptr ? guidText : "");
    const size_t close = text.find('}');
    if (close != std::string::npos) text.erase(close);
    const size_t open = text.find('{');
    const std::string uuidText = open == std::string::npos ? text : text.substr(open + 1);
    UUID uuid{};
    if (UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(uuidText.c_str())), &uuid) != RPC_S_OK) return -1;
    INT index = -1;
    if (!SetupDiGetClassImageIndex(&list, &uuid, &index)) return -1;
    return index;
}

}  // namespace discovery
