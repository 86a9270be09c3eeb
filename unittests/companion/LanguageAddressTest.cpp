// The language choice shared by both programs and the registration address builder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "shared/Language.h"
#include "shared/Registration.h"

namespace {

TEST(Language, EachIdChoosesItsBlockAndRegistrationPath) {
    const struct {
        uint16_t id;
        uint16_t base;
        const char* path;
    } cases[] = {
        {0x0409, 30000, "en"},  // English (United States)
        {0x0809, 30000, "en"},  // English (United Kingdom)
        {0x0004, 32000, "cn"}, {0x0804, 32000, "cn"}, {0x7804, 32000, "cn"},
        {0x0404, 31000, "tw"}, {0x0C04, 31000, "tw"}, {0x7C04, 31000, "tw"},
        {0x1004, 30000, "en"},  // Chinese (Singapore): no block of its own
        {0x1404, 30000, "en"},  // Chinese (Macao)
        {0x0405, 46000, "en"}, {0x0406, 34000, "da"}, {0x0407, 38000, "de"}, {0x0807, 38000, "de"},
        {0x0C0A, 44000, "en"}, {0x040A, 44000, "en"}, {0x040C, 37000, "fr"}, {0x0410, 39000, "en"},
        {0x0411, 33000, "jp"}, {0x0412, 49000, "en"}, {0x0413, 35000, "nl"}, {0x0813, 35000, "nl"},
        {0x0415, 41000, "pl"}, {0x0416, 42000, "en"}, {0x0816, 42000, "en"}, {0x0419, 43000, "ru"},
        {0x0401, 30000, "en"},  // Arabic
        {0x0408, 30000, "en"},  // Greek
        {0x041D, 30000, "en"},  // Swedish
        {0x0000, 30000, "en"}, {0xFFFF, 30000, "en"},
    };
    for (const auto& c : cases) {
        const shared::LanguageChoice choice = shared::ChooseLanguage(c.id);
        EXPECT_EQ(choice.stringBase, c.base) << std::hex << c.id;
        EXPECT_STREQ(choice.registrationPath, c.path) << std::hex << c.id;
    }
}

// Every one of the 65536 ids lands on a block the string table holds, never on the
// right-to-left block, and every block but that one is reachable.
TEST(Language, EveryIdLandsOnATableBlockAndNoneOnTheRightToLeftBlock) {
    std::set<int> reached;
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        const int base = shared::ChooseLanguage(static_cast<uint16_t>(id)).stringBase;
        ASSERT_NE(base, 48000) << std::hex << id;
        reached.insert(base);
    }
    std::set<int> expected;
    for (int base : vcl::StringTableBases())
        if (base != 48000) expected.insert(base);
    EXPECT_EQ(reached, expected);
    for (int base : reached) EXPECT_FALSE(LoadStr(base + 28).IsEmpty()) << base;
}

TEST(RegistrationAddress, PageOfALanguage) {
    EXPECT_EQ(shared::RegistrationPage("en"), "http://www.korvane.example/en/registration.asp?");
    EXPECT_EQ(shared::RegistrationPage("jp"), "http://www.korvane.example/jp/registration.asp?");
}

TEST(RegistrationAddress, SerialsAreTrimmedEncodedAndOneParameterEach) {
    const std::string page = shared::RegistrationPage("de");
    const struct {
        std::vector<std::string> serials;
        const char* query;
    } cases[] = {
        {{}, ""},
        {{"A1"}, "sn=A1"},
        {{"A1", "B2"}, "sn=A1&sn=B2"},
        {{"  KV3A0001  ", "\tKV3A0002\r\n"}, "sn=KV3A0001&sn=KV3A0002"},  // blanks and controls trimmed
        {{"", "   ", "\x01\x7F", "B2"}, "sn=B2"},                         // empty once trimmed: left out
        {{"KV 3A"}, "sn=KV%203A"},                                        // inner blank kept, encoded
        {{"A&sn=EVIL", "x=y#z"}, "sn=A%26sn%3DEVIL&sn=x%3Dy%23z"},        // cannot add a parameter
        {{"50%", "a/b?c+d"}, "sn=50%25&sn=a%2Fb%3Fc%2Bd"},
        {{"\xC3\xA9\xFF"}, "sn=%C3%A9%FF"},                               // bytes above 7Fh
        {{"Az09-._~"}, "sn=Az09-._~"},                                    // unreserved kept
    };
    for (const auto& c : cases) EXPECT_EQ(shared::RegistrationAddress(page, c.serials), page + c.query);
}

}  // namespace
