// The window layer's wrap routine for every script (blanks, Chinese and Japanese text, closing
// and opening punctuation, words longer than the line) and the one line height of a label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextLayout.h"
#include "unittests/support/Headless.h"

namespace {

using Lines = std::vector<std::string>;

// Headless widths at 10 px: lower case 5, blank 2.8, wide 10, other letters and marks 5.5.
struct TenPixels : TFont {
    TenPixels() { Height = -10; }
};

TEST(TextWrap, TableOfTextsAndWidths) {
    const struct {
        const char* why;
        const char* text;
        int width;
        Lines lines;
    } cases[] = {
        {"Latin at blanks", "aaaa bbbb cccc", 45, {"aaaa bbbb", "cccc"}},
        {"blanks at a break hang and are dropped", "aaaa bbbb     cccc", 43, {"aaaa bbbb", "cccc"}},
        {"a paragraph's leading blanks stay", "  aaaa bbbb", 30, {"  aaaa", "bbbb"}},
        {"Korean at blanks, never inside a word", "가나 다라마", 35, {"가나", "다라마"}},
        {"Korean particle stays on its Latin word", "ab SSD를", 40, {"ab", "SSD를"}},
        {"Cyrillic at blanks", "Спасибо за покупку", 60, {"Спасибо за", "покупку"}},
        {"Chinese anywhere", "硬碟硬碟", 25, {"硬碟", "硬碟"}},
        {"Latin beside Chinese may part", "aaaa硬碟", 30, {"aaaa硬", "碟"}},
        {"！ never starts a line", "あいう！えお", 30, {"あい", "う！え", "お"}},
        {"。 never starts a line", "あいう。えお", 30, {"あい", "う。え", "お"}},
        {"、 never starts a line", "あいう、えお", 30, {"あい", "う、え", "お"}},
        {"small kana and ー stay behind", "あいっーう", 30, {"あ", "いっー", "う"}},
        {"「 never ends a line, 」 never starts one", "あい「うえ」お", 30, {"あい", "「う", "え」お"}},
        {"Latin ! after a blank stays on the line", "aaaa bbbb !", 45, {"aaaa", "bbbb !"}},
        {"guillemets keep their blanks", "aa « bbbb » cc", 40, {"aa", "« bbbb »", "cc"}},
        {"no-break blank holds", "aa\u00A0bb cc", 30, {"aa\u00A0bb", "cc"}},
        {"a word longer than the line breaks anywhere", "aaaaaaaa", 20, {"aaaa", "aaaa"}},
        {"... after the words before it", "bb aaaaaaaaa cc", 20, {"bb", "aaaa", "aaaa", "a cc"}},
        {"a long Korean word breaks anywhere", "가나다라마", 25, {"가나", "다라", "마"}},
        {"a combining mark stays with its letter", "aaae\u0301aaa", 20, {"aaa", "e\u0301a", "aa"}},
        {"a character wider than the line stands alone", "硬硬", 5, {"硬", "硬"}},
        {"line breaks always", "ab\r\ncd\n\nef", 1000, {"ab", "cd", "", "ef"}},
        {"a text that fits is kept whole", "aa bb ", 1000, {"aa bb "}},
        {"empty", "", 10, {""}},
    };
    const TenPixels font;
    for (const auto& c : cases) EXPECT_EQ(vcl::BreakLines(font, c.text, c.width, true), c.lines) << c.why;
    // Without word wrap, or without a width, only line breaks break.
    EXPECT_EQ(vcl::BreakLines(font, "aaaa bbbb\ncccc", 10, false), (Lines{"aaaa bbbb", "cccc"}));
    EXPECT_EQ(vcl::BreakLines(font, "aaaa bbbb", 0, true), (Lines{"aaaa bbbb"}));
}

// Where a line may begin and end, as the wrap routine must keep it.
bool Closing(const std::string& line) {
    static const char* const kClosing[] = {"、", "。", "，", "．", "！", "？", "：", "；", "）", "」", "』", "】",
                                           "〕", "〉", "》", "ー", "っ", "ッ", "ゃ", "ょ", "!",  "?",  ",",  ".",
                                           ";",  ":",  ")",  "]",  "»"};
    for (const char* p : kClosing)
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

bool Opening(const std::string& line) {
    static const char* const kOpening[] = {"（", "「", "『", "【", "〔", "〈", "《", "(", "[", "«", "“"};
    for (const char* p : kOpening) {
        const std::string s = p;
        if (line.size() >= s.size() && line.compare(line.size() - s.size(), s.size(), s) == 0) return true;
    }
    return false;
}

// Chinese or Japanese (not Hangul): a line may break next to it without a blank.
bool Ideographic(char32_t c) { return vcl::IsWideCodePoint(c) && !(c >= 0xAC00 && c <= 0xD7A3) && !(c >= 0x1100 && c <= 0x115F); }

char32_t FirstOf(const std::string& s) {
    size_t i = 0;
    return s.empty() ? 0 : vcl::NextCodePoint(s, i);
}

char32_t LastOf(const std::string& s) {
    size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
    if (i > 0) --i;
    return s.empty() ? 0 : vcl::NextCodePoint(s, i);
}

// Every text of every language block, wrapped as the companion's notice (341 px, 13 px): each
// line fits, the lines give back the text, and every break is one the rules allow.
TEST(TextWrap, EveryTextOfTheStringTableBreaksByItsScriptsRules) {
    TFont font;
    font.Name = "Segoe UI";
    font.Height = -13;
    const int width = 341;
    int texts = 0;
    for (const int base : vcl::StringTableBases()) {
        for (int n = 1; n <= 61; ++n) {
            const std::string text = LoadStr(base + n).str();
            if (text.empty()) continue;
            ++texts;
            const Lines lines = vcl::BreakLines(font, text, width, true);
            size_t pos = 0;
            for (size_t k = 0; k < lines.size(); ++k) {
                const std::string& line = lines[k];
                const std::string where = std::to_string(base + n) + " line " + std::to_string(k) + ": " + line;
                EXPECT_LE(vcl::Metrics().Width(font, line), width) << where;
                ASSERT_EQ(text.compare(pos, line.size(), line), 0) << where;
                pos += line.size();
                if (k + 1 == lines.size()) break;
                // The break: a line break of the text, blanks, or a place beside Chinese/Japanese.
                size_t skip = pos;
                while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\t')) ++skip;
                const bool explicitBreak = text.compare(skip, 1, "\n") == 0 || text.compare(skip, 2, "\r\n") == 0;
                if (explicitBreak) {
                    pos = text.find('\n', skip) + 1;
                    continue;
                }
                EXPECT_FALSE(Closing(lines[k + 1])) << where << " | " << lines[k + 1];
                EXPECT_FALSE(Opening(line)) << where;
                if (skip == pos) {
                    EXPECT_TRUE(Ideographic(LastOf(line)) || Ideographic(FirstOf(lines[k + 1])))
                        << "a break inside a word: " << where << " | " << lines[k + 1];
                }
                pos = skip;
            }
            EXPECT_EQ(text.find_first_not_of(" \r\n", pos), std::string::npos) << base + n;
        }
    }
    EXPECT_GE(texts, 15 * 61 - 15);
}

// A model with two faces: the Latin one 10 px high with its baseline at 8, the East Asian one
// 16 px high with its baseline at 12; every character 10 px wide.
class TwoFaces final : public vcl::TextMetrics {
public:
    int Width(const Graphics::TFont&, const std::string& text) override {
        int n = 0;
        for (size_t i = 0; i < text.size();) {
            vcl::NextCodePoint(text, i);
            ++n;
        }
        return n * 10;
    }
    int LineHeight(const Graphics::TFont&) override { return 10; }
    LineBox Line(const Graphics::TFont&, const std::string& text) override {
        LineBox box{10, 8};
        for (size_t i = 0; i < text.size();)
            if (vcl::IsWideCodePoint(vcl::NextCodePoint(text, i))) box = LineBox{16, 12};
        return box;
    }
};

// Remembers where each line of text is drawn.
class Recorder final : public Graphics::detail::PaintDevice {
public:
    struct Drawn {
        int x, y;
        std::string text;
    };
    std::vector<Drawn> texts;
    void FillRect(const TRect&, TColor) override {}
    void Line(int, int, int, int, TColor, int) override {}
    void Text(int x, int y, const std::string& text, const TFont&) override { texts.push_back({x, y, text}); }
    void Draw(int, int, const TBitmap&, const TRect&, bool) override {}
    void PushClip(const TRect&) override {}
    void PopClip() override {}
};

class LabelLines : public ::testing::Test {
protected:
    void SetUp() override { vcl::SetMetrics(&faces); }
    void TearDown() override { vcl::SetMetrics(nullptr); }
    TwoFaces faces;
};

TEST_F(LabelLines, OneLineHeightPerLabelAndOneBaselineDepth) {
    TLabel label(nullptr);
    label.AutoSize = false;
    label.WordWrap = true;
    label.SetBounds(0, 0, 25, 100);
    // Lines "ab", "硬碟", "cd": the caption uses both faces, so every line is 16 high, and the
    // Latin lines sit 4 px lower so that their baseline lies 12 below their line's top too.
    label.Caption = "ab 硬碟 cd";
    ASSERT_EQ(label.Lines(), (Lines{"ab", "硬碟", "cd"}));
    Recorder device;
    Controls::PaintTree(&label, device, 0, 0);
    ASSERT_EQ(device.texts.size(), 3u);
    EXPECT_EQ(device.texts[0].y, 0 + 12 - 8);
    EXPECT_EQ(device.texts[1].y, 16 + 12 - 12);
    EXPECT_EQ(device.texts[2].y, 32 + 12 - 8);

    // A Latin caption keeps the Latin face's height; centred vertically on that height.
    label.Caption = "ab cd";
    label.Layout = tlCenter;
    device.texts.clear();
    Controls::PaintTree(&label, device, 0, 0);
    ASSERT_EQ(device.texts.size(), 2u);
    EXPECT_EQ(device.texts[0].y, (100 - 20) / 2);
    EXPECT_EQ(device.texts[1].y, (100 - 20) / 2 + 10);
}

TEST_F(LabelLines, AutoSizeTakesTheTallestFaceOfTheCaption) {
    TLabel label(nullptr);
    label.Caption = "OK";
    EXPECT_EQ(label.Height, 10);
    label.Caption = "登録";
    EXPECT_EQ(label.Height, 16);
    label.Caption = "OK\n登録";  // two lines, both as high as the East Asian face
    EXPECT_EQ(label.Height, 32);

    // A button centres its caption on the caption's own line box.
    TButton button(nullptr);
    button.SetBounds(0, 0, 80, 26);
    button.Caption = "登録";
    Recorder device;
    Controls::PaintTree(&button, device, 0, 0);
    ASSERT_EQ(device.texts.size(), 1u);
    EXPECT_EQ(device.texts[0].y, (26 - 16) / 2);
    EXPECT_EQ(device.texts[0].x, (80 - 20) / 2);
}

TEST(TextWrap, HeadlessModelGivesEastAsianTextTheTallerLine) {
    TFont font;
    font.Height = -13;
    vcl::TextMetrics& m = vcl::HeadlessMetrics();
    EXPECT_EQ(m.Line(font, "Korvane SSD").height, 17);
    EXPECT_EQ(m.Line(font, "Korvane SSD を").height, 20);
    EXPECT_EQ(m.Line(font, "감사").height, 20);
    EXPECT_EQ(m.Line(font, "Korvane").ascent, m.Line(font, "を").ascent);
    EXPECT_EQ(vcl::TextExtent(font, "ab\n硬碟", 1000, false).cy, 40);
}

}  // namespace
