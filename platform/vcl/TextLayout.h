// Measuring and breaking text for labels, buttons and canvases. Headless, a fixed model gives
// every character an advance from its kind and the font's pixel size, so that layouts are the
// same on every machine; a display backend installs its real font metrics instead.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace vcl {

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Width in pixels of one line of text (UTF-8).
    virtual int Width(const Graphics::TFont& font, const std::string& text) = 0;
    // Height of one line (ascent + descent).
    virtual int LineHeight(const Graphics::TFont& font) = 0;
};

// The headless model: advance = pixel size × a factor per kind of character (narrow letters and
// punctuation 0.25, blank 0.28, lower case 0.5, digits 0.55, capitals 0.65, m/w 0.8, M/W 0.85,
// East Asian wide characters 1.0, other letters 0.55), bold + 10 %, the sum rounded; line height
// = pixel size × 1.3 rounded.
TextMetrics& HeadlessMetrics();
// The metrics in use: the display's when one is open, else the headless model.
TextMetrics& Metrics();
// The display backend installs (or with nullptr removes) its metrics.
void SetMetrics(TextMetrics* metrics);

// Breaks text into lines: at line breaks ("\n", "\r\n"), and with `wordWrap` where a line would
// grow wider than `maxWidth` (after a blank, or between two wide East Asian characters; a word
// longer than the width is broken between characters).
std::vector<std::string> BreakLines(const Graphics::TFont& font, const std::string& text, int maxWidth, bool wordWrap);

// Width of the widest line and height of all lines of a text laid out as BreakLines does.
Types::TSize TextExtent(const Graphics::TFont& font, const std::string& text, int maxWidth, bool wordWrap);

// Decodes one UTF-8 character at `i` (advancing it); a bad byte counts as itself.
char32_t NextCodePoint(const std::string& text, size_t& i);
bool IsWideCodePoint(char32_t c);

}  // namespace vcl
