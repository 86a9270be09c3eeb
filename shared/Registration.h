// The address of the brand's product-registration page, built the same way by both programs:
// "http://", the registration host, "/", the language path, "/registration.asp?", then one
// "sn=" parameter per drive serial, joined by "&". Serials are trimmed of blanks and control
// characters at both ends; a serial left empty is no parameter; every byte of a serial outside
// the unreserved characters of a URL (letters, digits, "-", ".", "_", "~") is sent as "%XX", so a
// serial can never add or change a parameter.
#pragma once

#include <string>
#include <vector>

namespace shared {

// The registration server (a reserved example domain) and the page's path after the language.
inline constexpr const char* kRegistrationHost = "www.korvane.example";
inline constexpr const char* kRegistrationPage = "/registration.asp?";

// "http://www.korvane.example/<languagePath>/registration.asp?".
std::string RegistrationPage(const std::string& languagePath);

// The serial without blanks and control characters (bytes up to 20h, and 7Fh) at either end.
std::string TrimSerial(const std::string& serial);

// A query value in "%XX" form for every byte but the unreserved ones (upper-case hex digits).
std::string EncodeQueryValue(const std::string& value);

// The page followed by "sn=<serial>" for every serial that is not empty once trimmed, in the
// given order, joined by "&"; the page alone when there is none.
std::string RegistrationAddress(const std::string& page, const std::vector<std::string>& serials);

}  // namespace shared
