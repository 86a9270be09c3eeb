// Right-to-left text for a display that draws glyphs one after the other, left to right (FLTK
// 1.3 with Xft shapes nothing): Arabic letters take their joined forms (the presentation forms
// of the letter's position in its word, lam-alef as one ligature) and a line whose first strong
// letter is Arabic or Hebrew is put in visual order (right-to-left runs reversed; runs of Latin
// letters and digits kept as they read).
#pragma once

#include <string>

namespace vcl::fltk {

// The text as it is drawn left to right; other text comes back unchanged.
std::string VisualText(const std::string& text);

}  // namespace vcl::fltk
