// The download dialog's progress bar as the dialog paints it: how many of its pixels show the
// green of a finished transfer and the red of a broken one, and the size of its inside.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace test_support {

struct BarColours {
    int green = 0, red = 0;
    int inside = 0;  // the bar's pixels within its border; 0 when the dialog has no bar
};

inline BarColours DownloadBarColours(Forms::TForm* dialog) {
    BarColours colours;
    auto* bar = dynamic_cast<TControl*>(dialog->FindComponent("pbProgress"));
    if (bar == nullptr) return colours;
    colours.inside = (bar->Width - 2) * (bar->Height - 2);
    TBitmap shot;
    dialog->PaintTo(shot);
    for (int y = bar->Top; y < bar->Top + bar->Height; ++y)
        for (int x = bar->Left; x < bar->Left + bar->Width; ++x) {
            colours.green += shot.Pixel(x, y) == 0x25B006 ? 1 : 0;
            colours.red += shot.Pixel(x, y) == 0x2B2BD8 ? 1 : 0;
        }
    return colours;
}

}  // namespace test_support
