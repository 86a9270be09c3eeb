// The system's double-click rule, as the display applies it to real input: a press is the second
// press of a double click when it is of the same button as the press before it, on the same
// window, less than the double-click time after it (500 ms) and inside the double-click
// rectangle centred on it (4 x 4 pixels). The press after a double click starts a new one.
#pragma once

#include <cstdint>

#include "platform/vcl/Controls.h"

namespace vcl {

constexpr uint32_t kDoubleClickTime = 500;  // ms (GetDoubleClickTime)
constexpr int kDoubleClickWidth = 4;        // pixels (SM_CXDOUBLECLK)
constexpr int kDoubleClickHeight = 4;       // pixels (SM_CYDOUBLECLK)

class DoubleClickRule {
public:
    // A button went down on `window` at a screen point; `time` in milliseconds of the input's
    // own clock (it may wrap). True when this press is the second of a double click.
    bool Press(HWND window, Controls::TMouseButton button, int screenX, int screenY, uint32_t time);
    // A press elsewhere (a pop-up, the tray): the next press starts afresh.
    void Forget() { pending_ = false; }

private:
    bool pending_ = false;
    HWND window_ = nullptr;
    Controls::TMouseButton button_ = Controls::mbLeft;
    int x_ = 0, y_ = 0;
    uint32_t time_ = 0;
};

}  // namespace vcl
