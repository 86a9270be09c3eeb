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

// Uses QUILLBOX_SOURCE_DIR when it is set and the working directory otherwise, so running outside
// the source root without the variable leaves the file unopened and the setup assertion fails.
std::string tablePath() {
    const char* root = std::getenv("QUILLBOX_SOURCE_DIR");
    return std::string(root ? root : ".") + "/resources/stringtable.json";
}

class StringTable : public ::testing::Test {
protected:
    // Runs once before the suite's tests: parses the file into table_, then indexes every block's
    // texts by integer base and number into blocks_, which all tests read.
    static void SetUpTestSuite() {
        std::ifstream in(tablePath(), std::ios::binary);
        ASSERT_TRUE(in) << "cannot open " << tablePath();
        table_ = json::parse(in);  // throws on invalid JSON or invalid UTF-8
        // JSON keys are strings such as "12"; std::stoi makes them ints and throws on a
        // non-numeric key. A base listed twice merges into one inner map, so blocks_ alone cannot
        // reveal duplicates.
        for (const json& block : table_.at("blocks")) {
            auto& texts = blocks_[block.at("base").get<int>()];
            for (auto it = block.at("texts").begin(); it != block.at("texts").end(); ++it)
                texts[std::stoi(it.key())] = it.value().get<std::string>();
        }
    }

    // at() throws std::out_of_range on a missing base or number, which gtest reports as a failure
    // rather than quietly yielding an empty text.
    static const std::string& text(int base, int number) { return blocks_.at(base).at(number); }

    // Counts newlines plus one: "a\nb" gives 2, an empty string gives 1, and a trailing newline
    // adds a line.
    static int lineCount(const std::string& s) {
        int n = 1;
        for (char c : s) n += (c == '\n');
        return n;
    }

    // Static so that the single parse in SetUpTestSuite is shared by every test of the suite.
    static json table_;
    static std::map<int, std::map<int, std::string>> blocks_;
};

json StringTable::table_;
std::map<int, std::map<int, std::string>> StringTable::blocks_;

TEST_F(StringTable, HoldsEveryBlockWithKeysOneToSixtyOne) {
    const std::set<int> bases{30000, 31000, 32000, 33000, 34000, 35000, 37000, 38000,
                              39000, 41000, 42000, 43000, 44000, 46000, 48000, 49000};
    // Compares the raw array length, because duplicate bases collapse in blocks_: 17 blocks with
    // one base repeated would pass the per-base loop but fail here.
    ASSERT_EQ(table_.at("blocks").size(), bases.size()) << "a base appears twice or is missing";
    for (int base : bases) {
        ASSERT_EQ(blocks_.count(base), 1u) << base;
        // Reads the raw JSON object, whose size of exactly 61 together with the presence of keys
        // "1" to "61" rules out extra keys such as "62" or "01" that blocks_ would hide or merge.
        const json* texts = nullptr;
        for (const json& b : table_.at("blocks"))
            if (b.at("base") == base) texts = &b.at("texts");
        // texts is never null here because the count check above already confirmed that the base
        // is present.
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
        {2, "SECURE FORMAT"},
        {3, "FW UPDATE"},
        {4, "Quillbox INFO"},
        {5, "SIGN IN"},
        {6, "CAPACITY (GB)"},
        {7, "SATA SPEED"},
        {8, "POWER ON HR."},
        {9, "FREE SPACE"},
        {10, "SSD HEALTH"},
        {11, "DRIVE TEMPERATURE"},
        {12, "Attention! The remaining life of your SSD is limited. \n"
             "Please back up your data immediately and replace it with a new SSD. \n"
             "For the latest information about the Korvane SSD series, \n"
             "please refer to:\nwww.korvane.example"},
        {13, "Security frozen lock might be detected on the drive, so please replug your drive to start Secure "
             "Format!"},
        {14, "Continue"},
        {15, "Are you sure you want to do this? \nFormatting will delete all data on the selected drive. "},
        {16, "Secure Format Successfully !"},
        {17, "Fail to Secure Format !"},
        {18, "To ensure your SSD in high performance, please update your Firmware."},
        {19, "Go"},
        {20, "(1) FREE SPACE : Remaining storage capacity of your SSD."},
        {21, "(2) SSD HEALTH : Display the SSD health status. The green area indicates working properly, yellow "
             "one indicates working normally, and red one indicates required data backup and purchase of a "
             "replacement SSD."},
        {22, "(3) CAPACITY : Total storage capacity of this SSD."},
        {23, "(4) SATA SPEED : The transfer rate of the SATA connection linking the SSD to your PC."},
        {24, "(5) POWER ON HR. : Total number of hours that the SSD has been powered."},
        {25, "(6) DRIVE TEMPERATURE :  Korvane SSD can keep the best performance under room temp.  "
             "If the system is over heated, the thermometer will turn to red.  Please kindly be advised "
             "that drive speed will be adjusted (slow down) in  order to keep the drive operatoin "
             "stablebility."},
        {26, "Korvane ZephalVIP:"},
        {27, "Exclusive VIP benefits"},
        {28, "Thank you for buying a Korvane SSD! Now get ready to enjoy the privileges of being a Korvane VIP by "
             "registering online. Combine the reliable sustained high performance of your Korvane SSD with "
             "exclusive VIP benefits for the ultimate SSD experience."},
        {29, "Register"},
        {30, "To protect your rights of service, we suggest you to register Korvane VIP"},
        {31, "Please check your network connection. Then you can register your products at "
             "www.korvane.example."},
        {32, "No Korvane SSD detected! Quillbox is designed specifically for Korvane SSDs. Please use "
             "this tool for Korvane SSDs only. For details of Korvane SSDs, please refer to the following "
             "link: www.korvane.example"},
        {33, "No Hard Disk found !"},
        {34, "Scan devices..."},
        {35, "Question..."},
        {36, "Quillbox needs your instruction."},
        {37, "Information \u2026"},
        {38, "Quillbox gives you a information."},
        {39, "Error \u2026"},
        {40, "Quillbox found a error while running."},
        {41, "No Internet connection is available! Please connect to the Internet and register again."},
        {42, "Please replug your drive to start Secure Format!"},
        {43, "New version is found! Download it now?"},
        {44, "There is no new update!"},
        {45, "Cannot connect to the server! Please check your network settings. "},
        {46, "Stay on Corner"},
        {47, "Firmware Update"},
        {48, "Close Quillbox"},
        {49, "Diagnostic scan"},
        {50, "Randomly tests the read and write functionality of a Korvane SSD to ensure data accuracy. "
             "Approximate run time is 5 minutes."},
        {51, "Cancel"},
        {52, "Read Scan"},
        {53, "Write Scan"},
        {54, "waiting"},
        {55, "SMART details"},
        {56, "ID"},
        {57, "Description"},
        {58, "Raw"},
        {59, "Normalized"},
        {60, "Threshold"},
        {61, "Comment"},
    };
    // Guards the literal itself: a skipped number, or a repeated one (std::map keeps the first),
    // would leave fewer than 61 entries.
    ASSERT_EQ(expected.size(), 61u);
    // Base 30000 is the English block, and every other block's structural checks are measured
    // against it.
    for (const auto& [n, s] : expected) EXPECT_EQ(text(30000, n), s) << "text " << n;
}

// Includes the English block, so its own texts must also satisfy each rule.
TEST_F(StringTable, EveryBlockKeepsAddressLinesAndOpenings) {
    for (const auto& [base, texts] : blocks_) {
        for (int n : {12, 31, 32})
            EXPECT_NE(texts.at(n).find(kAddress), std::string::npos) << base << " text " << n;
        // Translations of texts 12 and 15 keep the English line breaks; English 15 has one
        // newline, so every block's text 15 must have 2 lines.
        for (int n : {12, 15})
            EXPECT_EQ(lineCount(texts.at(n)), lineCount(text(30000, n))) << base << " text " << n;
        // Texts 20 to 25 must begin "(1) " to "(6) "; rfind from position 0 returns 0 only on a
        // prefix match.
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(texts.at(19 + k).rfind("(" + std::to_string(k) + ") ", 0), 0u) << base << " text " << 19 + k;
        for (int n : {37, 39}) {
            const std::string& s = texts.at(n);
            EXPECT_TRUE(s.size() >= 4 && s.compare(s.size() - 4, 4, " \u2026") == 0) << base << " text " << n;
        }
        // Any two adjacent question marks fail, so a run of three or more is caught too.
        for (const auto& [n, s] : texts)
            EXPECT_EQ(s.find("??"), std::string::npos) << base << " text " << n << " is a question-mark run";
    }
}

}  // namespace
