// The language choice of both programs: the user's default language id picks one block of the
// string table (its base) and the language path of the registration page. One table, read by the
// toolbox's and the companion's SelectLanguage alike.
#pragma once

#include <cstdint>

namespace shared {

struct LanguageChoice {
    uint16_t stringBase;            // text id = stringBase + text number (1..61)
    const char* registrationPath;   // two letters: "en", "tw", "cn", "jp", "da", "nl", "fr", "de", "pl", "ru"
};

// The English block, the choice of every language without a block of its own.
inline constexpr LanguageChoice kEnglish{30000, "en"};

// The block for a Windows language id. The low 8 bits are the primary language; the full id
// decides only between the two Chinese blocks (and English for any other Chinese id). No id
// chooses the right-to-left block at 48000.
LanguageChoice ChooseLanguage(uint16_t languageId);

}  // namespace shared
