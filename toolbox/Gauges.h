// The arithmetic of the DRIVE STATUS pictures, apart from any control: how a value splits into
// the digits of a group, where a gauge needle points, and one step of a needle's animation.
// The window's painters (Gauges.cpp) draw what these give.
#pragma once

#include <array>
#include <string>

#include "platform/vcl/CircularProgress.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace gauges {

// Splits `value` into `count` decimal digits, most significant first, leading zeros kept
// (5 over three positions: 0, 0, 5). False when the value is negative or has more digits than
// the group has positions (the first position would need a digit above 9).
bool SplitDigits(int value, int count, int* digits);

// The two digits of a SATA link speed in Gb/s: i = trunc(x), f = trunc((x - i) x 10).
// False when x is not at least 0 (also for a value that is not a number) or i is above 9.
bool SplitSpeed(double x, int& whole, int& tenth);

// One needle on a picture of width x height: its centre, its tip at radius 74 and the two base
// points 2 pixels either side of the centre, across the needle.
struct Needle {
    int cx = 0, cy = 0;
    int tipX = 0, tipY = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The needle for a value of 0 to 100 (0 to the lower left, 50 straight up, 100 to the lower
// right; 280 degrees clockwise). A needle along an axis is decided from its tip, so nothing
// divides by zero.
Needle NeedleFor(int width, int height, int value);

// The needle radius and the angle of a value, in degrees (value x 2.8 - 50).
constexpr double kNeedleRadius = 74.0;
double NeedleAngle(int value);

// A needle's animation: where it stands, the step of each tick and where it is going.
struct GaugeState {
    double current = 0.0;
    double step = 0.0;
    double target = 0.0;
};

// A new target, clamped to 0..100, with the step +1 when it lies above the current value and -1
// otherwise; the needle travels from where it stands.
void SetGaugeTarget(GaugeState& gauge, double target);

// One tick: the needle moves by its step and stops exactly on the target. True while the
// target is not reached (the timer runs on).
bool AdvanceGauge(GaugeState& gauge);

// How a text stands in the round hole of a progress ring: its letters' pixel size, the width its
// lines wrap at (0: one line, not wrapped) and the block the lines take.
struct HoleText {
    int pixels = 0;
    int wrapWidth = 0;
    int width = 0, height = 0;
    bool fits = false;
};

// The largest letters from `largest` down to `smallest` pixels, and the fewest lines at them, at
// which `text` in `font` lies wholly inside a circle of `radius` when centred on it (every corner
// of its block inside), with its words whole; only a text that fits no other way has a word
// broken. When even the smallest letters do not fit, `fits` is false and the smallest letters
// are given at the wrap width that overflows least.
HoleText FitTextInHole(const Graphics::TFont& font, const std::string& text, double radius, int largest, int smallest);

// Shows `text` in `label` inside the hole of `ring`, centred on it, at the size and the lines that
// FitTextInHole gives for the hole less a pixel all round.
void PlaceTextInRing(TLabel* label, TAdvCircularProgress* ring, const AnsiString& text, int largest, int smallest);

}  // namespace gauges
