/*
 * Turns UTF-8 text into the order and forms it is drawn in. VisualText decodes the text into code
 * points and returns it unchanged when none lies in a right-to-left range. Otherwise Shape swaps
 * each basic Arabic letter for the presentation form its neighbours call for. The paragraph
 * direction comes from the first strong character, each run of the other direction is reversed,
 * and the result is encoded back to UTF-8.
 */
#include "platform/vcl/fltk/ArabicText.h"

#include <algorithm>
#include <vector>

#include "platform/vcl/TextLayout.h"
#include "platform/win32/win32_util.h"

namespace vcl::fltk {

namespace {

enum Joining { None, Right, Dual };

struct Letter {
    // Final, initial and medial forms are found by adding 1, 2 or 3 to the isolated form.
    char32_t isolated;  // presentation form; final = +1, initial = +2, medial = +3
    Joining joining;
};

// The basic letters U+0621 to U+064A: their isolated presentation form and how they join.
Letter LetterOf(char32_t c) {
    static const Letter table[] = {
        {0xFE80, None},  {0xFE81, Right}, {0xFE83, Right}, {0xFE85, Right}, {0xFE87, Right}, {0xFE89, Dual},   // 0621-0626
        {0xFE8D, Right}, {0xFE8F, Dual},  {0xFE93, Right}, {0xFE95, Dual},  {0xFE99, Dual},  {0xFE9D, Dual},   // 0627-062C
        {0xFEA1, Dual},  {0xFEA5, Dual},  {0xFEA9, Right}, {0xFEAB, Right}, {0xFEAD, Right}, {0xFEAF, Right},  // 062D-0632
        {0xFEB1, Dual},  {0xFEB5, Dual},  {0xFEB9, Dual},  {0xFEBD, Dual},  {0xFEC1, Dual},  {0xFEC5, Dual},   // 0633-0638
        {0xFEC9, Dual},  {0xFECD, Dual},  {0, None},       {0, None},       {0, None},       {0, None},        // 0639-063E
        {0, None},       {0x0640, Dual},  {0xFED1, Dual},  {0xFED5, Dual},  {0xFED9, Dual},  {0xFEDD, Dual},   // 063F-0644
        {0xFEE1, Dual},  {0xFEE5, Dual},  {0xFEE9, Dual},  {0xFEED, Right}, {0xFEEF, Right}, {0xFEF1, Dual},   // 0645-064A
    };
    // Code points outside the range, and entries of 0, come back with isolated 0, which Shape
    // copies unchanged.
    if (c < 0x0621 || c > 0x064A) return {0, None};
    return table[c - 0x0621];
}

bool IsMark(char32_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; }
bool IsRtl(char32_t c) { return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFC); }
bool IsLtr(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c < 0x590);
}

std::vector<char32_t> Shape(const std::vector<char32_t>& in) {
    std::vector<char32_t> out;
    // Looks past combining marks in the given direction; at either end of the text it returns 0,
    // which LetterOf maps to None, so nothing joins there.
    auto neighbour = [&](size_t i, int step) -> char32_t {
        for (long k = static_cast<long>(i) + step; k >= 0 && k < static_cast<long>(in.size()); k += step)
            if (!IsMark(in[static_cast<size_t>(k)])) return in[static_cast<size_t>(k)];
        return 0;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        const Letter letter = LetterOf(c);
        if (letter.isolated == 0 || letter.isolated == 0x0640) {
            out.push_back(c);
            continue;
        }
        // Only a Dual letter connects forward; after a Right-joining letter the current one takes
        // no joined-before form.
        const bool joinsBefore = LetterOf(neighbour(i, -1)).joining == Dual;
        const char32_t next = neighbour(i, +1);
        // Lam followed by an alef: one ligature (isolated or final).
        if (c == 0x0644 && (next == 0x0622 || next == 0x0623 || next == 0x0625 || next == 0x0627)) {
            const char32_t base = next == 0x0622 ? 0xFEF5 : next == 0x0623 ? 0xFEF7 : next == 0x0625 ? 0xFEF9 : 0xFEFB;
            out.push_back(base + (joinsBefore ? 1 : 0));
            while (++i < in.size() && in[i] != next) out.push_back(in[i]);  // marks between them
            continue;
        }
        // Example: a Dual entry 0xFE8F between two Dual letters gets 0xFE8F + 3 = 0xFE92.
        const bool joinsAfter = letter.joining == Dual && LetterOf(next).joining != None;
        if (letter.joining == None) {
            out.push_back(letter.isolated);
        } else if (joinsBefore && joinsAfter) {
            out.push_back(letter.isolated + 3);
        } else if (joinsBefore) {
            out.push_back(letter.isolated + 1);
        } else if (joinsAfter) {
            out.push_back(letter.isolated + 2);
        } else {
            out.push_back(letter.isolated);
        }
    }
    return out;
}

}  // namespace

std::string VisualText(const std::string& text) {
    std::vector<char32_t> cps;
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = vcl::NextCodePoint(text, i);
        any = any || IsRtl(c);
        cps.push_back(c);
    }
    // Text with no right-to-left code point is returned byte for byte.
    if (!any) return text;
    cps = Shape(cps);
    // Paragraph direction from the first strong letter.
    bool rtl = false;
    // Digits and Latin letters count as strong; text with only neutral characters before its first
    // Arabic letter is still right-to-left.
    for (char32_t c : cps) {
        if (IsRtl(c)) {
            rtl = true;
            break;
        }
        if (IsLtr(c)) break;
    }
    std::vector<char32_t> visual;
    if (rtl) {
        // Reverse the line, then turn each left-to-right run back.
        visual.assign(cps.rbegin(), cps.rend());
        for (size_t i = 0; i < visual.size();) {
            if (!IsLtr(visual[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            // A '.', ' ', '/' or ':' joins the run only when a left-to-right character follows, so
            // "a.b" stays whole while a trailing blank stays outside it.
            while (j < visual.size() && (IsLtr(visual[j]) || ((visual[j] == '.' || visual[j] == ' ' || visual[j] == '/' ||
                                                               visual[j] == ':') &&
                                                              j + 1 < visual.size() && IsLtr(visual[j + 1]))))
                ++j;
            std::reverse(visual.begin() + static_cast<long>(i), visual.begin() + static_cast<long>(j));
            i = j;
        }
    } else {
        // Left to right with embedded right-to-left runs: reverse each such run.
        visual = cps;
        for (size_t i = 0; i < visual.size();) {
            if (!IsRtl(visual[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            // Marks and blanks followed by more right-to-left text stay inside the run, so a
            // phrase of several words reverses as one.
            while (j < visual.size() && (IsRtl(visual[j]) || IsMark(visual[j]) ||
                                         (visual[j] == ' ' && j + 1 < visual.size() && IsRtl(visual[j + 1]))))
                ++j;
            std::reverse(visual.begin() + static_cast<long>(i), visual.begin() + static_cast<long>(j));
            i = j;
        }
    }
    std::string out;
    for (char32_t c : visual) win32::util::AppendUtf8(out, c);
    return out;
}

}  // namespace vcl::fltk
