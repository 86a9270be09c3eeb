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
        {"Z12A0", 3, 1},         // Z, five characters: table A at '2', never the brand's key A0
        {"Z12B0X", 3, 1},
        {"ZZA99", 13, 1},        // Z, five characters: the brand's code from table A at 'A', key 99 unknown
        {"ZXB7766", 50, 1},
        {"ZZA", 13, 1},
        {"0xB", 50, 1},
        {"LZ?", 255, 1},         // third character outside 0-9, A-Z
        {"M05", 56, 1},          // table B
        {"M7C", 13, 1},          // table B gives 254: refinement at the second character '7'
        {"P8D", 50, 1},          // table B gives 241: refinement at '8'
        {"M8H", 50, 1},          // table B gives 245, the last code refined: refinement at '8'
        {"M8L", 63, 1},          // table B gives 63: kept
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

// Every first character the decoder accepts, in a five-character text (key A0 in characters 4-5)
// and a three-character text (third character H: table A 17, table B 245 refined at '7' to 13).
TEST_F(DiscoveryTest, DecoderEachAcceptedFirstCharacter) {
    const struct {
        char first;
        int fiveCode, fiveKind, threeCode, threeKind;
    } cases[] = {
        {'0', 13, 2, 17, 1}, {'1', 13, 2, 255, 0}, {'2', 13, 2, 255, 0}, {'7', 13, 2, 255, 0},
        {'8', 13, 2, 255, 0}, {'9', 13, 2, 255, 0}, {'A', 13, 2, 17, 1},  {'B', 13, 2, 17, 1},
        {'C', 13, 2, 17, 1},  {'D', 13, 2, 255, 0}, {'E', 13, 2, 255, 0}, {'G', 13, 2, 255, 0},
        {'H', 13, 2, 255, 0}, {'J', 13, 2, 255, 0}, {'K', 13, 2, 255, 0}, {'L', 13, 2, 17, 1},
        {'M', 13, 2, 13, 1},  {'N', 13, 2, 255, 0}, {'P', 13, 2, 13, 1},  {'Q', 13, 2, 255, 0},
        {'S', 13, 2, 17, 1},  {'T', 13, 2, 255, 0}, {'U', 13, 2, 255, 0}, {'V', 13, 2, 17, 1},
        {'W', 17, 1, 17, 1},  {'Z', 17, 1, 17, 1},
    };
    DiskEnumerator& e = Enumerator();
    for (const auto& c : cases) {
        const std::string three = std::string(1, c.first) + "7H";
        const std::string five = three + "A0";
        e.DecodeFirmwareRevision(five.c_str());
        EXPECT_EQ(e.DecodeCustomerCode, c.fiveCode) << five;
        EXPECT_EQ(e.DecodeKind, c.fiveKind) << five;
        e.DecodeFirmwareRevision(three.c_str());
        EXPECT_EQ(e.DecodeCustomerCode, c.threeCode) << three;
        EXPECT_EQ(e.DecodeKind, c.threeKind) << three;
    }
}

}  // namespace
