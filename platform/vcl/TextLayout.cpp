#include "platform/vcl/TextLayout.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <climits>
#include <cmath>
#include <cstring>

namespace vcl {

char32_t NextCodePoint(const std::string& text, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) extra = 0;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i]);
        if ((d & 0xC0) != 0x80) break;
        cp = (cp << 6) | (d & 0x3F);
        ++i;
    }
    return cp;
}

bool IsWideCodePoint(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

namespace {

double Factor(char32_t c) {
    if (c == ' ') return 0.28;
    if (c < 0x80) {
        if (std::strchr("iljtf.,:;!|'`()[]I", static_cast<int>(c)) != nullptr) return 0.25;
        if (c == 'm' || c == 'w') return 0.8;
        if (c == 'M' || c == 'W') return 0.85;
        if (c >= 'a' && c <= 'z') return 0.5;
        if (c >= '0' && c <= '9') return 0.55;
        if (c >= 'A' && c <= 'Z') return 0.65;
        return 0.5;
    }
    if (IsWideCodePoint(c)) return 1.0;
    return 0.55;
}

class Headless final : public TextMetrics {
public:
    int Width(const Graphics::TFont& font, const std::string& text) override {
        const double px = font.PixelSize() * (font.Style().Contains(Graphics::fsBold) ? 1.1 : 1.0);
        double sum = 0;
        size_t i = 0;
        while (i < text.size()) {
            const char32_t c = NextCodePoint(text, i);
            if (c == '\r' || c == '\n') continue;
            sum += Factor(c) * px;
        }
        return static_cast<int>(std::lround(sum));
    }
    int LineHeight(const Graphics::TFont& font) override {
        return static_cast<int>(std::lround(font.PixelSize() * 1.3));
    }
    LineBox Line(const Graphics::TFont& font, const std::string& text) override {
        const int px = font.PixelSize();
        const int own = LineHeight(font);
        LineBox box;
        box.height = own;
        size_t i = 0;
        while (i < text.size()) {
            if (IsWideCodePoint(NextCodePoint(text, i))) {
                box.height = std::max(own, static_cast<int>(std::lround(px * 1.5)));
                break;
            }
        }
        // The painted blocks of the headless canvas end here (a quarter of the line's spare
        // height above them).
        box.ascent = (own + px) / 2;
        return box;
    }
};

std::atomic<TextMetrics*> installed{nullptr};

// ---- where a line may end ----

// What a character does to the line breaks around it.
enum BreakFlags : unsigned {
    kBlank = 1,          // a blank: lines break after a run of them; trimmed at a line's end
    kIdeographic = 2,    // Chinese/Japanese: a line may break before and after it
    kNoBreakBefore = 4,  // closing punctuation and the like: never starts a line
    kNoBreakAfter = 8,   // opening punctuation: never ends a line
    kExtend = 16,        // combining mark, joiner, variation selector: never parted from its base
    kBreakAfter = 32,    // zero-width space: a line may break after it
};

struct BreakRange {
    char32_t first;
    char32_t last;
    unsigned flags;
};

constexpr unsigned kClosingIdeographic = kIdeographic | kNoBreakBefore;
constexpr unsigned kOpeningIdeographic = kIdeographic | kNoBreakAfter;

// The characters whose breaking differs from a letter's, in code point order. Everything not
// listed (Latin, Cyrillic, Greek, Arabic, Hangul, digits, ...) is part of a word: a line breaks
// inside a run of them only at blanks. Hangul is deliberately not ideographic: Korean separates
// its words by blanks and a word must not be split.
constexpr BreakRange kBreakTable[] = {
    {0x0009, 0x0009, kBlank},
    {0x0020, 0x0020, kBlank},
    {0x0021, 0x0021, kNoBreakBefore},  // !
    {0x0025, 0x0025, kNoBreakBefore},  // %
    {0x0028, 0x0028, kNoBreakAfter},   // (
    {0x0029, 0x0029, kNoBreakBefore},  // )
    {0x002C, 0x002C, kNoBreakBefore},  // ,
    {0x002E, 0x002E, kNoBreakBefore},  // .
    {0x003A, 0x003B, kNoBreakBefore},  // : ;
    {0x003F, 0x003F, kNoBreakBefore},  // ?
    {0x005B, 0x005B, kNoBreakAfter},   // [
    {0x005D, 0x005D, kNoBreakBefore},  // ]
    {0x007B, 0x007B, kNoBreakAfter},   // {
    {0x007D, 0x007D, kNoBreakBefore},  // }
    {0x00A0, 0x00A0, kNoBreakBefore | kNoBreakAfter},  // no-break space
    {0x00AB, 0x00AB, kNoBreakAfter},                   // «
    {0x00B0, 0x00B0, kNoBreakBefore},                  // °
    {0x00BB, 0x00BB, kNoBreakBefore},                  // »
    {0x0300, 0x036F, kExtend | kNoBreakBefore},        // combining diacritical marks
    {0x0483, 0x0489, kExtend | kNoBreakBefore},        // Cyrillic combining marks
    {0x0591, 0x05BD, kExtend | kNoBreakBefore},        // Hebrew points
    {0x0610, 0x061A, kExtend | kNoBreakBefore},        // Arabic marks
    {0x064B, 0x065F, kExtend | kNoBreakBefore},        // Arabic vowel signs
    {0x0670, 0x0670, kExtend | kNoBreakBefore},
    {0x06D6, 0x06DC, kExtend | kNoBreakBefore},
    {0x06DF, 0x06E4, kExtend | kNoBreakBefore},
    {0x06E7, 0x06E8, kExtend | kNoBreakBefore},
    {0x06EA, 0x06ED, kExtend | kNoBreakBefore},
    {0x2007, 0x2007, kNoBreakBefore | kNoBreakAfter},  // figure space
    {0x200B, 0x200B, kBreakAfter},                     // zero-width space
    {0x200C, 0x200D, kExtend | kNoBreakBefore},        // zero-width (non-)joiner
    {0x2010, 0x2010, kNoBreakBefore},                  // hyphen
    {0x2013, 0x2013, kNoBreakBefore},                  // en dash
    {0x2018, 0x2018, kNoBreakAfter},                   // ‘
    {0x2019, 0x2019, kNoBreakBefore},                  // ’
    {0x201C, 0x201C, kNoBreakAfter},                   // “
    {0x201D, 0x201D, kNoBreakBefore},                  // ”
    {0x2025, 0x2026, kNoBreakBefore},                  // ‥ …
    {0x202F, 0x202F, kNoBreakBefore | kNoBreakAfter},  // narrow no-break space
    {0x2030, 0x2030, kNoBreakBefore},                  // ‰
    {0x203A, 0x203A, kNoBreakBefore},                  // ›
    {0x203C, 0x203C, kNoBreakBefore},                  // ‼
    {0x2047, 0x2049, kNoBreakBefore},                  // ⁇ ⁈ ⁉
    {0x2060, 0x2060, kNoBreakBefore | kNoBreakAfter},  // word joiner
    {0x2103, 0x2103, kNoBreakBefore},                  // ℃
    {0x20D0, 0x20FF, kExtend | kNoBreakBefore},        // combining marks for symbols
    {0x2E80, 0x2FFF, kIdeographic},                    // CJK radicals, description characters
    {0x3000, 0x3000, kIdeographic},                    // ideographic space
    {0x3001, 0x3002, kClosingIdeographic},             // 、 。
    {0x3003, 0x3004, kIdeographic},
    {0x3005, 0x3005, kClosingIdeographic},  // 々
    {0x3006, 0x3007, kIdeographic},
    {0x3008, 0x3008, kOpeningIdeographic},  // 〈
    {0x3009, 0x3009, kClosingIdeographic},  // 〉
    {0x300A, 0x300A, kOpeningIdeographic},  // 《
    {0x300B, 0x300B, kClosingIdeographic},  // 》
    {0x300C, 0x300C, kOpeningIdeographic},  // 「
    {0x300D, 0x300D, kClosingIdeographic},  // 」
    {0x300E, 0x300E, kOpeningIdeographic},  // 『
    {0x300F, 0x300F, kClosingIdeographic},  // 』
    {0x3010, 0x3010, kOpeningIdeographic},  // 【
    {0x3011, 0x3011, kClosingIdeographic},  // 】
    {0x3012, 0x3013, kIdeographic},
    {0x3014, 0x3014, kOpeningIdeographic},  // 〔
    {0x3015, 0x3015, kClosingIdeographic},  // 〕
    {0x3016, 0x3016, kOpeningIdeographic},  // 〖
    {0x3017, 0x3017, kClosingIdeographic},  // 〗
    {0x3018, 0x3018, kOpeningIdeographic},  // 〘
    {0x3019, 0x3019, kClosingIdeographic},  // 〙
    {0x301A, 0x301A, kOpeningIdeographic},  // 〚
    {0x301B, 0x301B, kClosingIdeographic},  // 〛
    {0x301C, 0x301C, kClosingIdeographic},  // 〜
    {0x301D, 0x301D, kOpeningIdeographic},  // 〝
    {0x301E, 0x301F, kClosingIdeographic},  // 〞 〟
    {0x3020, 0x3029, kIdeographic},
    {0x302A, 0x302F, kExtend | kNoBreakBefore},  // ideographic tone marks
    {0x3030, 0x303A, kIdeographic},
    {0x303B, 0x303B, kClosingIdeographic},  // 〻
    {0x303C, 0x3040, kIdeographic},
    {0x3041, 0x3041, kClosingIdeographic},  // small hiragana ぁ ぃ ぅ ぇ ぉ
    {0x3042, 0x3042, kIdeographic},
    {0x3043, 0x3043, kClosingIdeographic},
    {0x3044, 0x3044, kIdeographic},
    {0x3045, 0x3045, kClosingIdeographic},
    {0x3046, 0x3046, kIdeographic},
    {0x3047, 0x3047, kClosingIdeographic},
    {0x3048, 0x3048, kIdeographic},
    {0x3049, 0x3049, kClosingIdeographic},
    {0x304A, 0x3062, kIdeographic},
    {0x3063, 0x3063, kClosingIdeographic},  // っ
    {0x3064, 0x3082, kIdeographic},
    {0x3083, 0x3083, kClosingIdeographic},  // ゃ
    {0x3084, 0x3084, kIdeographic},
    {0x3085, 0x3085, kClosingIdeographic},  // ゅ
    {0x3086, 0x3086, kIdeographic},
    {0x3087, 0x3087, kClosingIdeographic},  // ょ
    {0x3088, 0x308D, kIdeographic},
    {0x308E, 0x308E, kClosingIdeographic},  // ゎ
    {0x308F, 0x3094, kIdeographic},
    {0x3095, 0x3096, kClosingIdeographic},  // ゕ ゖ
    {0x3097, 0x3098, kIdeographic},
    {0x3099, 0x309A, kExtend | kNoBreakBefore},  // combining voiced marks
    {0x309B, 0x309E, kClosingIdeographic},       // ゛ ゜ ゝ ゞ
    {0x309F, 0x309F, kIdeographic},
    {0x30A0, 0x30A1, kClosingIdeographic},  // ゠ ァ (small katakana ァ ィ ゥ ェ ォ)
    {0x30A2, 0x30A2, kIdeographic},
    {0x30A3, 0x30A3, kClosingIdeographic},
    {0x30A4, 0x30A4, kIdeographic},
    {0x30A5, 0x30A5, kClosingIdeographic},
    {0x30A6, 0x30A6, kIdeographic},
    {0x30A7, 0x30A7, kClosingIdeographic},
    {0x30A8, 0x30A8, kIdeographic},
    {0x30A9, 0x30A9, kClosingIdeographic},
    {0x30AA, 0x30C2, kIdeographic},
    {0x30C3, 0x30C3, kClosingIdeographic},  // ッ
    {0x30C4, 0x30E2, kIdeographic},
    {0x30E3, 0x30E3, kClosingIdeographic},  // ャ
    {0x30E4, 0x30E4, kIdeographic},
    {0x30E5, 0x30E5, kClosingIdeographic},  // ュ
    {0x30E6, 0x30E6, kIdeographic},
    {0x30E7, 0x30E7, kClosingIdeographic},  // ョ
    {0x30E8, 0x30ED, kIdeographic},
    {0x30EE, 0x30EE, kClosingIdeographic},  // ヮ
    {0x30EF, 0x30F4, kIdeographic},
    {0x30F5, 0x30F6, kClosingIdeographic},  // ヵ ヶ
    {0x30F7, 0x30FA, kIdeographic},
    {0x30FB, 0x30FE, kClosingIdeographic},  // ・ ー ヽ ヾ
    {0x30FF, 0x30FF, kIdeographic},
    {0x3100, 0x312F, kIdeographic},         // bopomofo
    {0x31A0, 0x31BF, kIdeographic},         // bopomofo extended
    {0x31C0, 0x31EF, kIdeographic},         // CJK strokes
    {0x31F0, 0x31FF, kClosingIdeographic},  // small katakana for Ainu
    {0x3200, 0x4DBF, kIdeographic},         // enclosed letters, compatibility, extension A
    {0x4E00, 0x9FFF, kIdeographic},         // unified ideographs
    {0xA000, 0xA4CF, kIdeographic},         // Yi
    {0xF900, 0xFAFF, kIdeographic},         // compatibility ideographs
    {0xFE00, 0xFE0F, kExtend | kNoBreakBefore},  // variation selectors
    {0xFE10, 0xFE16, kClosingIdeographic},       // vertical forms of punctuation
    {0xFE20, 0xFE2F, kExtend | kNoBreakBefore},  // combining half marks
    {0xFE30, 0xFE34, kIdeographic},
    {0xFE35, 0xFE35, kOpeningIdeographic},
    {0xFE36, 0xFE36, kClosingIdeographic},
    {0xFE37, 0xFE37, kOpeningIdeographic},
    {0xFE38, 0xFE38, kClosingIdeographic},
    {0xFE39, 0xFE39, kOpeningIdeographic},
    {0xFE3A, 0xFE3A, kClosingIdeographic},
    {0xFE3B, 0xFE3B, kOpeningIdeographic},
    {0xFE3C, 0xFE3C, kClosingIdeographic},
    {0xFE3D, 0xFE3D, kOpeningIdeographic},
    {0xFE3E, 0xFE3E, kClosingIdeographic},
    {0xFE3F, 0xFE3F, kOpeningIdeographic},
    {0xFE40, 0xFE40, kClosingIdeographic},
    {0xFE41, 0xFE41, kOpeningIdeographic},
    {0xFE42, 0xFE42, kClosingIdeographic},
    {0xFE43, 0xFE43, kOpeningIdeographic},
    {0xFE44, 0xFE44, kClosingIdeographic},
    {0xFE45, 0xFE4F, kIdeographic},
    {0xFE50, 0xFE57, kClosingIdeographic},  // small forms ﹐ ﹑ ﹒ ﹔ ﹕ ﹖ ﹗
    {0xFE58, 0xFE58, kIdeographic},
    {0xFE59, 0xFE59, kOpeningIdeographic},  // ﹙
    {0xFE5A, 0xFE5A, kClosingIdeographic},  // ﹚
    {0xFE5B, 0xFE5B, kOpeningIdeographic},  // ﹛
    {0xFE5C, 0xFE5C, kClosingIdeographic},  // ﹜
    {0xFE5D, 0xFE5D, kOpeningIdeographic},  // ﹝
    {0xFE5E, 0xFE5E, kClosingIdeographic},  // ﹞
    {0xFE5F, 0xFE6F, kIdeographic},
    {0xFEFF, 0xFEFF, kNoBreakBefore | kNoBreakAfter},  // zero-width no-break space
    {0xFF01, 0xFF01, kClosingIdeographic},             // ！
    {0xFF02, 0xFF04, kIdeographic},
    {0xFF05, 0xFF05, kClosingIdeographic},  // ％
    {0xFF06, 0xFF07, kIdeographic},
    {0xFF08, 0xFF08, kOpeningIdeographic},  // （
    {0xFF09, 0xFF09, kClosingIdeographic},  // ）
    {0xFF0A, 0xFF0B, kIdeographic},
    {0xFF0C, 0xFF0C, kClosingIdeographic},  // ，
    {0xFF0D, 0xFF0D, kIdeographic},
    {0xFF0E, 0xFF0E, kClosingIdeographic},  // ．
    {0xFF0F, 0xFF19, kIdeographic},
    {0xFF1A, 0xFF1B, kClosingIdeographic},  // ： ；
    {0xFF1C, 0xFF1E, kIdeographic},
    {0xFF1F, 0xFF1F, kClosingIdeographic},  // ？
    {0xFF20, 0xFF3A, kIdeographic},
    {0xFF3B, 0xFF3B, kOpeningIdeographic},  // ［
    {0xFF3C, 0xFF3C, kIdeographic},
    {0xFF3D, 0xFF3D, kClosingIdeographic},  // ］
    {0xFF3E, 0xFF5A, kIdeographic},
    {0xFF5B, 0xFF5B, kOpeningIdeographic},  // ｛
    {0xFF5C, 0xFF5C, kIdeographic},
    {0xFF5D, 0xFF5D, kClosingIdeographic},  // ｝
    {0xFF5E, 0xFF5E, kIdeographic},
    {0xFF5F, 0xFF5F, kOpeningIdeographic},  // ｟
    {0xFF60, 0xFF61, kClosingIdeographic},  // ｠ ｡
    {0xFF62, 0xFF62, kOpeningIdeographic},  // ｢
    {0xFF63, 0xFF65, kClosingIdeographic},  // ｣ ､ ･
    {0xFF66, 0xFF66, kIdeographic},
    {0xFF67, 0xFF70, kClosingIdeographic},  // small half-width katakana, ｰ
    {0xFF71, 0xFF9D, kIdeographic},
    {0xFF9E, 0xFF9F, kClosingIdeographic},  // ﾞ ﾟ
    {0xFFE0, 0xFFE6, kIdeographic},
    {0x20000, 0x3FFFD, kIdeographic},  // ideographs of the supplementary planes
    {0xE0100, 0xE01EF, kExtend | kNoBreakBefore},  // variation selectors supplement
};

unsigned BreakFlagsOf(char32_t c) {
    size_t lo = 0, hi = std::size(kBreakTable);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (c < kBreakTable[mid].first)
            hi = mid;
        else if (c > kBreakTable[mid].last)
            lo = mid + 1;
        else
            return kBreakTable[mid].flags;
    }
    return 0;
}

// One character of a paragraph: where it starts in the text and how it breaks.
struct Char {
    size_t start;
    unsigned flags;
};

// Whether a line may break before character `i` (i > 0).
bool MayBreakBefore(const std::vector<Char>& chars, size_t i) {
    const unsigned cur = chars[i].flags;
    if (cur & (kBlank | kNoBreakBefore)) return false;
    if (chars[i - 1].flags & kBlank) {
        // After blanks: unless they follow opening punctuation or begin the paragraph.
        size_t j = i - 1;
        while (j > 0 && (chars[j].flags & kBlank)) --j;
        if (chars[j].flags & kBlank) return false;
        return (chars[j].flags & kNoBreakAfter) == 0;
    }
    const unsigned prev = chars[i - 1].flags;
    if (prev & kNoBreakAfter) return false;
    if (prev & kBreakAfter) return true;
    return ((prev | cur) & kIdeographic) != 0;
}

std::string TrimBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// Breaks a piece wider than the line on its own between characters, as many on each line as
// fit (at least one, a combining mark staying with its letter); the rest goes back as the
// start of the next line.
void BreakAnywhere(TextMetrics& m, const Graphics::TFont& font, std::string piece, int maxWidth,
                   std::vector<std::string>& out, std::string& rest) {
    for (;;) {
        const std::string trimmed = TrimBlanks(piece);
        if (m.Width(font, trimmed) <= maxWidth) break;
        size_t cut = 0, i = 0;
        while (i < trimmed.size()) {
            size_t next = i;
            NextCodePoint(trimmed, next);
            // Combining marks that follow stay with this character.
            while (next < trimmed.size()) {
                size_t after = next;
                if ((BreakFlagsOf(NextCodePoint(trimmed, after)) & kExtend) == 0) break;
                next = after;
            }
            if (cut > 0 && m.Width(font, trimmed.substr(0, next)) > maxWidth) break;
            cut = next;
            i = next;
        }
        if (cut >= trimmed.size()) break;
        out.push_back(piece.substr(0, cut));
        piece.erase(0, cut);
    }
    rest = piece;
}

// Appends the lines of one paragraph (no line break inside) broken to the width.
void BreakParagraph(TextMetrics& m, const Graphics::TFont& font, const std::string& text, int maxWidth,
                    std::vector<std::string>& out) {
    if (m.Width(font, text) <= maxWidth) {
        out.push_back(text);
        return;
    }
    std::vector<Char> chars;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        chars.push_back({start, BreakFlagsOf(NextCodePoint(text, i))});
    }
    // The pieces between two break opportunities are laid on the line while they fit.
    std::string line;
    size_t pieceStart = 0;
    for (size_t i = 1; i <= chars.size(); ++i) {
        if (i < chars.size() && !MayBreakBefore(chars, i)) continue;
        const size_t end = i < chars.size() ? chars[i].start : text.size();
        const std::string piece = text.substr(pieceStart, end - pieceStart);
        pieceStart = end;
        if (!line.empty() && m.Width(font, TrimBlanks(line + piece)) > maxWidth) {
            out.push_back(TrimBlanks(line));
            line.clear();
        }
        if (line.empty() && m.Width(font, TrimBlanks(piece)) > maxWidth) {
            BreakAnywhere(m, font, piece, maxWidth, out, line);
        } else {
            line += piece;
        }
    }
    out.push_back(TrimBlanks(line));
}
}  // namespace

TextMetrics& HeadlessMetrics() {
    static Headless* headless = new Headless;
    return *headless;
}

TextMetrics& Metrics() {
    TextMetrics* m = installed.load();
    return m != nullptr ? *m : HeadlessMetrics();
}

namespace {
std::atomic<BitmapTextRenderer> g_bitmapText{nullptr};
}  // namespace

void SetBitmapTextRenderer(BitmapTextRenderer renderer) { g_bitmapText.store(renderer); }
BitmapTextRenderer GetBitmapTextRenderer() { return g_bitmapText.load(); }

void SetMetrics(TextMetrics* metrics) { installed.store(metrics); }

TextMetrics::LineBox TextMetrics::Line(const Graphics::TFont& font, const std::string&) {
    LineBox box;
    box.height = LineHeight(font);
    box.ascent = box.height;
    return box;
}

std::vector<std::string> BreakLines(const Graphics::TFont& font, const std::string& text, int maxWidth, bool wordWrap) {
    std::vector<std::string> lines;
    TextMetrics& m = Metrics();
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        if (wordWrap && maxWidth > 0)
            BreakParagraph(m, font, paragraph, maxWidth, lines);
        else
            lines.push_back(paragraph);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

Types::TSize TextExtent(const Graphics::TFont& font, const std::string& text, int maxWidth, bool wordWrap) {
    Types::TSize size;
    TextMetrics& m = Metrics();
    const auto lines = BreakLines(font, text, maxWidth, wordWrap);
    for (const auto& line : lines) size.cx = std::max(size.cx, m.Width(font, line));
    size.cy = static_cast<int>(lines.size()) * m.Line(font, text).height;
    return size;
}

}  // namespace vcl
