/*
 * Builds the address of the registration page. RegistrationPage joins the host, the language path
 * and the page path into a base that already ends in '?'. RegistrationAddress then adds one "sn="
 * value for each serial, after TrimSerial trims it and EncodeQueryValue escapes it. Only
 * unreserved bytes pass through unchanged, so a '&', '=' or '%' inside a serial arrives as an
 * escape and not as a separator.
 */
#include "shared/Registration.h"

namespace shared {

namespace {

// Covers space, the whole C0 control range (00h–1Fh) and DEL.
bool IsTrimmed(unsigned char c) { return c <= 0x20 || c == 0x7F; }

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string RegistrationPage(const std::string& languagePath) {
    return std::string("http://") + kRegistrationHost + "/" + languagePath + kRegistrationPage;
}

// Two indexes move inward from the ends. A serial made only of trimmed bytes leaves first == last,
// and the result is the empty string.
std::string TrimSerial(const std::string& serial) {
    size_t first = 0, last = serial.size();
    while (first < last && IsTrimmed(static_cast<unsigned char>(serial[first]))) ++first;
    while (last > first && IsTrimmed(static_cast<unsigned char>(serial[last - 1]))) --last;
    return serial.substr(first, last - first);
}

std::string EncodeQueryValue(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Each byte is turned into two hex digits, high nibble first. For example, "AB 1&" becomes
    // "AB%201%26": space is 20h and '&' is 26h. A byte above 7Fh, such as E9h, is taken as
    // unsigned and becomes "%E9".
    for (const char ch : value) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string RegistrationAddress(const std::string& page, const std::vector<std::string>& serials) {
    std::string address = page;
    // `first` stays true until a serial is actually added, so serials skipped as empty leave no
    // leading or doubled '&'.
    bool first = true;
    for (const std::string& serial : serials) {
        const std::string trimmed = TrimSerial(serial);
        if (trimmed.empty()) continue;
        if (!first) address += '&';
        address += "sn=" + EncodeQueryValue(trimmed);
        first = false;
    }
    return address;
}

}  // namespace shared
