// The firmware-revision decoder: its tables walked whole, then a table of texts with their
// customer codes and forms (prefix, two-character, character, refinement, the brand's fixtures).
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "DiscoveryFixture.h"
#include "brand/BrandValues.h"

namespace {

using discovery_test::DiscoveryTest;

bool CustomerRange(int code) { return (code >= 1 && code <= 63) || (code >= 241 && code <= 245) || code == 254; }

TEST(DecoderTables, EveryValueIsACustomerOr254AndKeysAreUnique) {
    for (int code : brand::kDecoderPrefixCodes) EXPECT_TRUE(CustomerRange(code)) << code;
    std::set<std::string> keys;
    for (const brand::DecoderKey& key : brand::kDecoderKeys) {
        EXPECT_TRUE(CustomerRange(key.code)) << key.key;
        EXPECT_EQ(std::string(key.key).size(), 2u);
        for (char c : std::string(key.key)) EXPECT_TRUE(std::isdigit(c) || std::isupper(c)) << key.key;
        EXPECT_TRUE(keys.insert(key.key).second) << "repeated key " << key.key;
    }
    EXPECT_EQ(keys.size(), 57u);
    for (int i = 0; i < brand::kDecoderCharacterCount; ++i) {
        EXPECT_TRUE(CustomerRange(brand::kDecoderTableA[i])) << i;
        EXPECT_TRUE(CustomerRange(brand::kDecoderTableB[i])) << i;
        EXPECT_TRUE(CustomerRange(brand::kDecoderRefinement[i])) << i;
    }
    std::set<std::string> vendors;
    for (const char* vendor : brand::kKnownVendorNames) {
        EXPECT_LE(std::string(vendor).size(), 31u);
        EXPECT_TRUE(vendors.insert(vendor).second) << vendor;
    }
}

TEST_F(DiscoveryTest, DecoderOutcomes) {
    const struct {
        const char* text;
        int code;
        int kind;
    } cases[] = {
        {"", 255, 0},
        {"AB", 255, 0},
        {"NA", 255, 0},
        {"RDA", 21, 3},          // prefix forms
        {"RDB", 21, 3},
        {"RDC", 255, 3},
        {"01A9", 44, 3},
        {"C0B", 243, 3},
        {"3A000", 255, 0},       // first characters the decoder refuses
        {"4A000", 255, 0},
        {"5A000", 255, 0},
        {"6A000", 255, 0},
        {"IA000", 255, 0},
        {"OA000", 255, 0},
        {"XA000", 255, 0},
        {"YA000", 255, 0},
        {"ka3a0", 255, 0},
        {"#A3A0", 255, 0},
        {"FXXA0", 255, 0},       // F and R end at the first-character check
        {"R1234", 255, 0},
        {"KS3A0256", 13, 2},     // the brand's fixtures: key A0 and B0
        {"KS2B0120", 50, 2},
        {"D1224", 27, 2},        // D: the key table decides ...
        {"D12", 255, 0},         // ... but D has no character form
        {"A1-23", 26, 2},        // the '-' at position 3 does not count
        {"H00J1", 241, 2},       // a customer of the 241-245 range
        {"G00X0", 254, 2},       // a combination without a customer
        {"G00QQ", 255, 2},       // no such key
        {"AB5-1", 6, 1},         // '-' in the field: character form, table A at '5'
        {"D12-3", 255, 1},       // '-' in the field with a first character of no table
        {"W12345", 3, 1},        // W and Z: always the character form (table A at '2')
        {"ZZA", 13, 1},
        {"0xB", 50, 1},
        {"LZ?", 255, 1},         // third character outside 0-9, A-Z
        {"M05", 56, 1},          // table B
        {"M7C", 13, 1},          // table B gives 254: refinement at the second character '7'
        {"P8D", 50, 1},          // table B gives 241: refinement at '8'
        {"PZE", 254, 1},         // refinement gives 254
        {"M-C", 255, 1},         // refinement with a second character outside 0-9, A-Z
        {"S00", 1, 1},
    };
    DiskEnumerator& e = Enumerator();
    for (const auto& c : cases) {
        e.DecodeKind = -1;
        e.DecodeCustomerCode = -1;
        e.DecodeFirmwareRevision(c.text);
        EXPECT_EQ(e.DecodeCustomerCode, c.code) << c.text;
        EXPECT_EQ(e.DecodeKind, c.kind) << c.text;
    }
    for (const brand::FixtureFirmware& f : brand::kBrandFixtureFirmware) {
        e.DecodeFirmwareRevision(f.name);
        EXPECT_EQ(e.DecodeCustomerCode, f.customerCode) << f.name;
    }
    // The callers trim: a leading blank before RDA is gone by the time the decoder sees the text.
    e.DecodeText = " RDA";
    e.DecodeFirmwareRevision(Trim(e.DecodeText));
    EXPECT_EQ(e.DecodeCustomerCode, 21);
}

}  // namespace
