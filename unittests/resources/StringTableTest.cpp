// Checks the shape and the fixed English texts of resources/stringtable.json: every language
// block holds the same 61 text numbers, the English block is word for word, and the rules every
// translation keeps (web address, line structure, no question-mark runs).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

using nlohmann::json;

const char* const kAddress = "www.korvane.example";

std::string tablePath() {
    const char* root = std::getenv("QUILLBOX_SOURCE_DIR");
    return std::string(root ? root : ".") + "/resources/stringtable.json";
}

class StringTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::ifstream in(tablePath(), std::ios::binary);
        ASSERT_TRUE(in) << "cannot open " << tablePath();
        table_ = json::parse(in);  // throws on invalid JSON or invalid UTF-8
        for (const json& block : table_.at("blocks")) {
            auto& texts = blocks_[block.at("base").get<int>()];
            for (auto it = block.at("texts").begin(); it != block.at("texts").end(); ++it)
                texts[std::stoi(it.key())] = it.value().get<std::string>();
        }
    }

    static const std::string& text(int base, int number) { return blocks_.at(base).at(number); }

    static int lineCount(const std::string& s) {
        int n = 1;
        for (char c : s) n += (c == '\n');
        return n;
    }

    static json table_;
    static std::map<int, std::map<int, std::string>> blocks_;
};

json StringTable::table_;
std::map<int, std::map<int, std::string>> StringTable::blocks_;

TEST_F(StringTable, HoldsEveryBlockWithKeysOneToSixtyOne) {
    const std::set<int> bases{30000, 31000, 32000, 33000, 34000, 35000, 37000, 38000,
                              39000, 41000, 42000, 43000, 44000, 46000, 48000, 49000};
    ASSERT_EQ(table_.at("blocks").size(), bases.size()) << "a base appears twice or is missing";
    for (int base : bases) {
        ASSERT_EQ(blocks_.count(base), 1u) << base;
        const json* texts = nullptr;
        for (const json& b : table_.at("blocks"))
            if (b.at("base") == base) texts = &b.at("texts");
        ASSERT_EQ(texts->size(), 61u) << base;
        for (int n = 1; n <= 61; ++n) {
            ASSERT_TRUE(texts->contains(std::to_string(n))) << base << " text " << n;
            EXPECT_FALSE(text(base, n).empty()) << base << " text " << n;
        }
    }
}

TEST_F(StringTable, EnglishBlockIsWordForWord) {
    const std::map<int, std::string> expected{
        {1, "DRIVE STATUS"},
        {12, "Attention! The remaining life of your SSD is limited. \n"
             "Please back up your data immediately and replace it with a new SSD. \n"
             "For the latest information about the Korvane SSD series, \n"
             "please refer to:\nwww.korvane.example"},
        {15, "Are you sure you want to do this? \nFormatting will delete all data on the selected drive. "},
        {16, "Secure Format Successfully !"},
        {25, "(6) DRIVE TEMPERATURE :  Korvane SSD can keep the best performance under room temp.  "
             "If the system is over heated, the thermometer will turn to red.  Please kindly be advised "
             "that drive speed will be adjusted (slow down) in  order to keep the drive operatoin "
             "stablebility."},
        {31, "Please check your network connection. Then you can register your products at "
             "www.korvane.example."},
        {32, "No Korvane SSD detected! Quillbox is designed specifically for Korvane SSDs. Please use "
             "this tool for Korvane SSDs only. For details of Korvane SSDs, please refer to the following "
             "link: www.korvane.example"},
        {37, "Information \u2026"},
        {38, "Quillbox gives you a information."},
        {39, "Error \u2026"},
        {45, "Cannot connect to the server! Please check your network settings. "},
        {46, "Stay on Corner"},
        {47, "Firmware Update"},
        {54, "waiting"},
        {61, "Comment"},
    };
    for (const auto& [n, s] : expected) EXPECT_EQ(text(30000, n), s) << "text " << n;
}

TEST_F(StringTable, EveryBlockKeepsAddressLinesAndOpenings) {
    for (const auto& [base, texts] : blocks_) {
        for (int n : {12, 31, 32})
            EXPECT_NE(texts.at(n).find(kAddress), std::string::npos) << base << " text " << n;
        for (int n : {12, 15})
            EXPECT_EQ(lineCount(texts.at(n)), lineCount(text(30000, n))) << base << " text " << n;
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(texts.at(19 + k).rfind("(" + std::to_string(k) + ") ", 0), 0u) << base << " text " << 19 + k;
        for (int n : {37, 39}) {
            const std::string& s = texts.at(n);
            EXPECT_TRUE(s.size() >= 4 && s.compare(s.size() - 4, 4, " \u2026") == 0) << base << " text " << n;
        }
        for (const auto& [n, s] : texts)
            EXPECT_EQ(s.find("??"), std::string::npos) << base << " text " << n << " is a question-mark run";
    }
}

}  // namespace
