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
    // Height of one line (ascent + descent) in the font's own face.
    virtual int LineHeight(const Graphics::TFont& font) = 0;
    // The line box of a text: a text may be drawn in more than one face (a face for East Asian
    // characters besides the font's own); its line is as high as the tallest face it uses and
    // its baseline lies `ascent` pixels below the top of the line. The model without faces of
    // its own answers the font's line height and an ascent that is the same for every text.
    struct LineBox {
        int height = 0;
        int ascent = 0;
    };
    virtual LineBox Line(const Graphics::TFont& font, const std::string& text);
};

// The headless model: advance = pixel size × a factor per kind of character (narrow letters and
// punctuation 0.25, blank 0.28, lower case 0.5, digits 0.55, capitals 0.65, m/w 0.8, M/W 0.85,
// East Asian wide characters 1.0, other letters 0.55), bold + 10 %, the sum rounded; line height
// = pixel size × 1.3 rounded, and × 1.5 rounded for a text with East Asian wide characters (their
// face is taller); the ascent is the same for both faces.
TextMetrics& HeadlessMetrics();
// The metrics in use: the display's when one is open, else the headless model.
TextMetrics& Metrics();
// The display backend installs (or with nullptr removes) its metrics.
void SetMetrics(TextMetrics* metrics);

// How text is drawn into a bitmap: headless as blocks (see TBitmap); the display installs its
// fonts' glyphs here, so that a picture drawn with text (a combo box's face) shows the text.
// Main thread only. The renderer returns false when it could not draw.
using BitmapTextRenderer = bool (*)(Graphics::TBitmap& bitmap, int x, int y, const std::string& text,
                                    const Graphics::TFont& font, const Types::TRect& clip);
void SetBitmapTextRenderer(BitmapTextRenderer renderer);
BitmapTextRenderer GetBitmapTextRenderer();

// Breaks text into lines: at line breaks ("\n", "\r\n"), and with `wordWrap` where a line would
// grow wider than `maxWidth`. This is the one wrap routine of the window layer (labels headless
// and on a display). A line may end:
// - after blanks (Latin, Cyrillic, Greek, Arabic, Korean: words are separated by blanks), the
//   blanks staying at the end of the line and not counting against the width;
// - before or after a Chinese or Japanese character (ideographs, kana, their punctuation, full-
//   width forms), since those texts do not separate words;
// but never before closing punctuation (。、！？）」… , . ! ? ; : ) ] », small kana, ー), never after
// opening punctuation (（「『【 “ ( [ «), even across blanks, and never before a combining mark
// or inside a no-break blank. A piece wider than the line on its own (a long word, an address)
// is broken between characters, only combining marks staying with their letter.
std::vector<std::string> BreakLines(const Graphics::TFont& font, const std::string& text, int maxWidth, bool wordWrap);

// Width of the widest line and height of all lines of a text laid out as BreakLines does; every
// line is as high as the line box of the whole text (one line height per text).
Types::TSize TextExtent(const Graphics::TFont& font, const std::string& text, int maxWidth, bool wordWrap);

// Decodes one UTF-8 character at `i` (advancing it); a bad byte counts as itself.
char32_t NextCodePoint(const std::string& text, size_t& i);
bool IsWideCodePoint(char32_t c);

}  // namespace vcl
