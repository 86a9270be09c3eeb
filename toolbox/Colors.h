// The colours (0x00BBGGRR) that several parts of the toolbox window share: the captions of the
// links that start a drive action, shown dim while the window is busy, and the result texts of the
// DIAGNOSTIC SCAN rings.
#pragma once

#include "platform/vcl/Graphics.h"

namespace colour {

constexpr TColor kCaptionIdle = 0xFFFFFF;
constexpr TColor kCaptionBusy = 0x808080;
constexpr TColor kResultPass = 0x00FF00;
constexpr TColor kResultFail = 0x0000FF;

}  // namespace colour
