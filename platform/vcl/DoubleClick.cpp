#include "platform/vcl/DoubleClick.h"

namespace vcl {

bool DoubleClickRule::Press(HWND window, Controls::TMouseButton button, int screenX, int screenY, uint32_t time) {
    // The rectangle's left and top half lie before the first press, the rest from it on.
    const int dx = screenX - x_ + kDoubleClickWidth / 2, dy = screenY - y_ + kDoubleClickHeight / 2;
    const bool second = pending_ && window == window_ && button == button_ && time - time_ < kDoubleClickTime &&
                        dx >= 0 && dx < kDoubleClickWidth && dy >= 0 && dy < kDoubleClickHeight;
    // A double click's second press ends it; any other press may be the first of one.
    pending_ = !second;
    window_ = window;
    button_ = button;
    x_ = screenX;
    y_ = screenY;
    time_ = time;
    return second;
}

}  // namespace vcl
