// DiskEnumerator::DecodeFirmwareRevision: the customer code a firmware revision text or vendor
// firmware text carries, by the prefix form, the two-character form or the character form, with
// the invented tables of brand/BrandValues.h.
#include <cstring>

#include "brand/BrandValues.h"
#include "discovery/DiskEnumerator.h"

namespace {

constexpr int kNone = 255;

// The position of `c` among '0'-'9', 'A'-'Z'; -1 for any other character.
int CharacterIndex(char c) {
    const char* at = std::strchr(brand::kDecoderCharacters, c);
    return c != '\0' && at != nullptr ? static_cast<int>(at - brand::kDecoderCharacters) : -1;
}

bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// First characters: those the decoder accepts at all, and those of the character form.
constexpr const char* kFirstCharacters = "012789ABCDEGHJKLMNPQSTUVWZ";
constexpr const char* kCharacterFormFirst = "0ABCLMPSVWZ";
constexpr const char* kTableAFirst = "0ABCLSVWZ";
constexpr const char* kTableBFirst = "MP";

}  // namespace

void DiskEnumerator::DecodeFirmwareRevision(const AnsiString& text) {
    DecodeKind = 0;
    try {
        const std::string s = text.str();
        if (s.size() < 3) {
            DecodeCustomerCode = kNone;
            return;
        }

        // Prefix form.
        for (int i = 0; i < brand::kDecoderPrefixCount; ++i) {
            if (s.compare(0, 2, brand::kDecoderPrefixes[i]) == 0) {
                DecodeKind = 3;
                DecodeCustomerCode = s[2] == 'A' || s[2] == 'B' ? brand::kDecoderPrefixCodes[i] : kNone;
                return;
            }
        }

        // First-character check. F and R are not accepted: they end here.
        const char first = s[0];
        if (!OneOf(first, kFirstCharacters)) {
            DecodeCustomerCode = kNone;
            return;
        }

        // Two-character form: characters 4 and 5 by the key table, unless the field holds "-".
        if (first != 'W' && first != 'Z' && s.size() >= 5) {
            DecodeKind = 2;
            const std::string field = s.substr(3, 2);
            if (field.find('-') == std::string::npos) {
                DecodeCustomerCode = kNone;
                for (const brand::DecoderKey& key : brand::kDecoderKeys) {
                    if (field == key.key) {
                        DecodeCustomerCode = key.code;
                        break;
                    }
                }
                return;
            }
        } else if (!OneOf(first, kCharacterFormFirst)) {
            DecodeCustomerCode = kNone;
            return;
        }

        // Character form: a table by the first character, at the third character.
        DecodeKind = 1;
        const int third = CharacterIndex(s[2]);
        if (OneOf(first, kTableAFirst)) {
            DecodeCustomerCode = third < 0 ? kNone : brand::kDecoderTableA[third];
        } else if (OneOf(first, kTableBFirst)) {
            DecodeCustomerCode = third < 0 ? kNone : brand::kDecoderTableB[third];
        } else {
            DecodeCustomerCode = kNone;
            return;
        }

        // Refinement of M and P by the second character.
        if (OneOf(first, kTableBFirst) &&
            (DecodeCustomerCode == 254 || (DecodeCustomerCode >= 241 && DecodeCustomerCode <= 245))) {
            const int second = CharacterIndex(s[1]);
            DecodeCustomerCode = second < 0 ? kNone : brand::kDecoderRefinement[second];
        }
    } catch (...) {
        DecodeCustomerCode = kNone;
    }
}
