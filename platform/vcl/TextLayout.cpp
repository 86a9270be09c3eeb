#include "platform/vcl/TextLayout.h"

#include <atomic>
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
};

std::atomic<TextMetrics*> installed{nullptr};

// Appends the lines of one paragraph (no line break inside) broken to the width.
void BreakParagraph(TextMetrics& m, const Graphics::TFont& font, const std::string& text, int maxWidth,
                    std::vector<std::string>& out) {
    if (m.Width(font, text) <= maxWidth) {
        out.push_back(text);
        return;
    }
    // Break opportunities: after a blank, and before and after a wide character.
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        // The next piece: a word with its trailing blanks, or one wide character.
        size_t end = i;
        const char32_t first = NextCodePoint(text, end);
        if (!IsWideCodePoint(first)) {
            size_t j = end;
            bool blank = first == ' ';
            while (j < text.size()) {
                size_t k = j;
                const char32_t c = NextCodePoint(text, k);
                if (IsWideCodePoint(c)) break;
                if (c == ' ') {
                    blank = true;
                } else if (blank) {
                    break;
                }
                j = k;
            }
            end = j;
        }
        const std::string piece = text.substr(i, end - i);
        std::string candidate = line + piece;
        // Trailing blanks do not count against the width.
        std::string trimmed = candidate;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        if (line.empty() || m.Width(font, trimmed) <= maxWidth) {
            line = candidate;
        } else {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(line);
            line = piece;
        }
        // A single piece wider than the line is broken between characters.
        std::string t = line;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        while (m.Width(font, t) > maxWidth) {
            size_t cut = 0, k = 0;
            while (k < t.size()) {
                size_t next = k;
                NextCodePoint(t, next);
                if (cut > 0 && m.Width(font, t.substr(0, next)) > maxWidth) break;
                cut = next;
                k = next;
            }
            if (cut == 0 || cut >= t.size()) break;
            out.push_back(t.substr(0, cut));
            line = line.substr(cut);
            t = t.substr(cut);
        }
        i = end;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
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

void SetMetrics(TextMetrics* metrics) { installed.store(metrics); }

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
    size.cy = static_cast<int>(lines.size()) * m.LineHeight(font);
    return size;
}

}  // namespace vcl
