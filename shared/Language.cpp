#include "shared/Language.h"

namespace shared {

namespace {

struct Row {
    uint8_t primary;
    LanguageChoice choice;
};

// Primary language (Windows LANG_* value) → block and registration path; Chinese is decided by
// the full id below.
constexpr Row kRows[] = {
    {0x05, {46000, "en"}},  // Czech
    {0x06, {34000, "da"}},  // Danish
    {0x07, {38000, "de"}},  // German
    {0x0A, {44000, "en"}},  // Spanish
    {0x0C, {37000, "fr"}},  // French
    {0x10, {39000, "en"}},  // Italian
    {0x11, {33000, "jp"}},  // Japanese
    {0x12, {49000, "en"}},  // Korean
    {0x13, {35000, "nl"}},  // Dutch
    {0x15, {41000, "pl"}},  // Polish
    {0x16, {42000, "en"}},  // Portuguese
    {0x19, {43000, "ru"}},  // Russian
};

constexpr uint8_t kChinese = 0x04;

}  // namespace

LanguageChoice ChooseLanguage(uint16_t languageId) {
    const uint8_t primary = static_cast<uint8_t>(languageId & 0xFF);
    if (primary == kChinese) {
        switch (languageId) {
            case 0x0004:  // Chinese (Simplified), neutral
            case 0x0804:  // Chinese (PRC)
            case 0x7804:  // Chinese, neutral
                return {32000, "cn"};
            case 0x0404:  // Chinese (Taiwan)
            case 0x0C04:  // Chinese (Hong Kong S.A.R.)
            case 0x7C04:  // Chinese (Traditional), neutral
                return {31000, "tw"};
            default:
                return kEnglish;
        }
    }
    for (const Row& row : kRows)
        if (row.primary == primary) return row.choice;
    return kEnglish;
}

}  // namespace shared
