// The DRIVE STATUS pictures: the arithmetic of digits, needles and the animation (namespace
// gauges), and the window's five digit painters, its needle drawing and the two 10 ms timers.
#include "toolbox/Gauges.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/TextLayout.h"

#include "toolbox/MainForm.h"

namespace gauges {

namespace {

// Degrees to radians, the single-precision factor the needle has always used.
constexpr double kDegreesToRadians = static_cast<double>(0.017453292f);
// Half the needle's width at its base.
constexpr double kBaseHalfWidth = 2.0;

}  // namespace

// Builds divisor = 10^(count-1) and takes each digit as (value / divisor) % 10, shrinking the
// divisor tenfold per position. The test `value / divisor > 9` catches a value too wide for the
// group: 1234 over three positions gives 1234 / 100 = 12, so it fails. `digits` must hold `count`
// entries.
bool SplitDigits(int value, int count, int* digits) {
    if (value < 0 || count <= 0) return false;
    int divisor = 1;
    for (int i = 1; i < count; ++i) divisor *= 10;
    if (value / divisor > 9) return false;
    for (int i = 0; i < count; ++i) {
        digits[i] = (value / divisor) % 10;
        divisor /= 10;
    }
    return true;
}

bool SplitSpeed(double x, int& whole, int& tenth) {
    if (!(x >= 0.0) || x >= 10.0) return false;
    whole = static_cast<int>(x);
    tenth = static_cast<int>((x - whole) * 10.0);
    return true;
}

double NeedleAngle(int value) { return value * 2.8 - 50.0; }

// The needle is centred in the picture, with halves truncated. For value 0 on a 160 x 160 picture,
// the angle is -50 degrees, so the tip is (trunc(80 - 74 x 0.643), trunc(80 + 74 x 0.766)) = (32,
// 136), below and left of the centre.
Needle NeedleFor(int width, int height, int value) {
    Needle n;
    n.cx = width / 2;
    n.cy = height / 2;
    const double angle = NeedleAngle(value);
    // The three axis angles set the tip exactly on the centre's row or column rather than through
    // cos and sin. Value 50 yields 90 here; 0 and 180 would need a non-integer value.
    if (angle == 90.0) {
        n.tipX = n.cx;
        n.tipY = static_cast<int>(n.cy - kNeedleRadius);
    } else if (angle == 0.0) {
        n.tipX = static_cast<int>(n.cx - kNeedleRadius);
        n.tipY = n.cy;
    } else if (angle == 180.0) {
        n.tipX = static_cast<int>(n.cx + kNeedleRadius);
        n.tipY = n.cy;
    } else {
        const double a = angle * kDegreesToRadians;
        n.tipX = static_cast<int>(n.cx - std::cos(a) * kNeedleRadius);
        n.tipY = static_cast<int>(n.cy - std::sin(a) * kNeedleRadius);
    }

    // The checks use the tip after truncation, so a needle that rounds onto an axis also takes the
    // axis base. This keeps tipX - cx and tipY - cy nonzero in the slope branch below.
    if (n.tipX == n.cx) {  // vertical needle
        n.x1 = n.cx + kBaseHalfWidth, n.y1 = n.cy;
        n.x2 = n.cx - kBaseHalfWidth, n.y2 = n.cy;
    } else if (n.tipY == n.cy) {  // horizontal needle
        n.x1 = n.cx, n.y1 = n.cy - kBaseHalfWidth;
        n.x2 = n.cx, n.y2 = n.cy + kBaseHalfWidth;
    } else {
        // p is the slope perpendicular to the needle. Stepping d along x on a line of slope p
        // moves d x sqrt(p^2 + 1) = kBaseHalfWidth, so each base point sits 2 pixels from the
        // centre. With the tip at (32, 136), m = -56/48, p is about 0.857 and d is about 1.52.
        const double m = static_cast<double>(n.tipY - n.cy) / static_cast<double>(n.tipX - n.cx);
        const double p = -1.0 / m;
        const double b = std::trunc(n.cy - n.cx * p);
        const double d = kBaseHalfWidth / std::sqrt(p * p + 1.0);
        n.x1 = n.cx + d;
        n.y1 = p * n.x1 + b;
        n.x2 = n.cx - d;
        n.y2 = p * n.x2 + b;
    }
    return n;
}

// A NaN or negative target becomes 0. A target equal to the current value gets step -1;
// AdvanceGauge then clamps back onto it at once and reports it reached after one tick.
void SetGaugeTarget(GaugeState& gauge, double target) {
    if (!(target >= 0.0)) target = 0.0;
    if (target > 100.0) target = 100.0;
    gauge.target = target;
    gauge.step = target > gauge.current ? 1.0 : -1.0;
}

// The clamp stops the needle exactly on a fractional target. From 40 toward 42.5, successive ticks
// give 41 (true), 42 (true), then 43 clamped to 42.5 (false).
bool AdvanceGauge(GaugeState& gauge) {
    gauge.current += gauge.step;
    if ((gauge.step > 0 && gauge.current > gauge.target) || (gauge.step < 0 && gauge.current < gauge.target))
        gauge.current = gauge.target;
    const bool reached = (gauge.step > 0 && gauge.current >= gauge.target) ||
                         (gauge.step < 0 && gauge.current <= gauge.target);
    return !reached;
}

// Works on a copy of the font, so the caller's font keeps its size. overflow is the block's
// half-diagonal minus the radius; it is at most 0 when every corner lies inside the circle. For
// example, a 60 x 40 block has half-diagonal 36.06, so it fits a radius of 40.
HoleText FitTextInHole(const Graphics::TFont& font, const std::string& text, double radius, int largest,
                       int smallest) {
    Graphics::TFont sized;
    sized.Assign(font);
    const auto overflow = [radius](const Types::TSize& block) {
        const double halfW = block.cx / 2.0, halfH = block.cy / 2.0;
        return std::sqrt(halfW * halfW + halfH * halfH) - radius;
    };
    // Wrapping wider than the diameter cannot fit, so the wrap search starts at or below it.
    const int widest = static_cast<int>(2 * radius);
    // The widest word: lines no narrower keep every word whole.
    const auto widestWord = [&] {
        int w = 0;
        size_t start = 0;
        // Splits on single spaces. Runs of spaces produce empty pieces, which `end > start` skips.
        // The loop ends once start passes the end of the text.
        while (start <= text.size()) {
            const size_t end = std::min(text.find(' ', start), text.size());
            if (end > start) w = std::max(w, vcl::TextExtent(sized, text.substr(start, end - start), 0, false).cx);
            start = end + 1;
        }
        return w;
    };
    HoleText best;
    double bestOverflow = 1e9;
    // Whole words first; only a text that fits no other way is broken inside a word.
    for (const bool wholeWords : {true, false}) {
        // A negative Height asks for letters of that many pixels. Sizes are tried from the largest
        // down, so the first fit is the largest size.
        for (int pixels = largest; pixels >= smallest && pixels > 0; --pixels) {
            sized.Height = -pixels;
            // One line first, then lines wrapped ever narrower: the fewest lines that fit.
            const Types::TSize line = vcl::TextExtent(sized, text, 0, false);
            if (overflow(line) <= 0) return HoleText{pixels, 0, line.cx, line.cy, true};
            const int narrowest = wholeWords ? std::max(pixels, widestWord()) : pixels;
            for (int wrap = std::min(widest, line.cx); wrap >= narrowest; --wrap) {
                const Types::TSize block = vcl::TextExtent(sized, text, wrap, true);
                const double over = overflow(block);
                if (over <= 0) return HoleText{pixels, wrap, block.cx, block.cy, true};
                // The fallback is recorded only at the smallest size. A later pass replaces it
                // only with a wrap that overflows strictly less.
                if (pixels == smallest && over < bestOverflow) {
                    bestOverflow = over;
                    best = HoleText{pixels, wrap, block.cx, block.cy, false};
                }
            }
        }
    }
    return best;
}

// The hole radius less one pixel leaves a pixel of margin inside the ring. The label's finished
// size is then centred on the ring's bounds.
void PlaceTextInRing(TLabel* label, TAdvCircularProgress* ring, const AnsiString& text, int largest, int smallest) {
    label->Font->Height = -largest;
    const HoleText fit = FitTextInHole(*label->Font, text.str(), ring->HoleRadius() - 1, largest, smallest);
    label->Font->Height = -fit.pixels;
    label->Alignment = taCenter;
    label->AutoSize = true;
    label->WordWrap = fit.wrapWidth > 0;
    // As wide as its widest line: the same lines, and the label's box is the text's block.
    if (fit.wrapWidth > 0) label->Width = fit.width;
    label->Caption = text;
    label->Left = ring->Left + (ring->Width - label->Width) / 2;
    label->Top = ring->Top + (ring->Height - label->Height) / 2;
}

}  // namespace gauges

// ---- the window's painters ----

namespace {

// Needle colours (0x00BBGGRR): the two edges and the centre line.
constexpr TColor kNeedleEdge = 0xEEEEEE;
constexpr TColor kNeedleCentre = 0xF0F0F0;

}  // namespace

// Finds the template by name, for instance "imgN" with digit 7 gives "imgN7". The cast is null
// when no component has that name or it is not a picture.
bool TfrmMainForm::CopyDigit(TImage* target, const char* prefix, int digit) {
    auto* source = dynamic_cast<TImage*>(FindComponent(AnsiString(prefix) + AnsiString(digit)));
    if (source == nullptr) return false;
    target->Picture->Assign(source->Picture);
    return true;
}

// `digits` holds eight entries, so count must not exceed eight. If any template is missing, the
// whole group is hidden rather than shown with stale digits.
void TfrmMainForm::ShowDigitGroup(TImage* const* group, int count, const char* prefix, int value) {
    int digits[8] = {};
    const bool fits = gauges::SplitDigits(value, count, digits);
    for (int i = 0; i < count; ++i) group[i]->Visible = fits;
    if (!fits) return;
    for (int i = 0; i < count; ++i) {
        if (!CopyDigit(group[i], prefix, digits[i])) {
            for (int j = 0; j < count; ++j) group[j]->Visible = false;
            return;
        }
    }
}

void TfrmMainForm::ShowFreeSpaceDigits(int v) {
    TImage* const group[] = {imgFree1, imgFree2, imgFree3};
    ShowDigitGroup(group, 3, "imgN", v);
}

void TfrmMainForm::ShowHealthDigits(int v) {
    TImage* const group[] = {imgLife1, imgLife2, imgLife3};
    // Values above 19 take their digits from the "imgN" set; values of 19 and below take them from
    // "imgR".
    ShowDigitGroup(group, 3, v > 19 ? "imgN" : "imgR", v);
}

void TfrmMainForm::ShowCapacityDigits(int v) {
    TImage* const group[] = {imgCap1, imgCap2, imgCap3, imgCap4};
    ShowDigitGroup(group, 4, "imgS", v);
}

void TfrmMainForm::ShowPowerOnHoursDigits(int v) {
    TImage* const group[] = {imgHours1, imgHours2, imgHours3, imgHours4, imgHours5};
    ShowDigitGroup(group, 5, "imgS", v);
}

void TfrmMainForm::ShowSataSpeedDigits(double x) {
    int whole = 0, tenth = 0;
    const bool shown = gauges::SplitSpeed(x, whole, tenth);
    imgSata1->Visible = shown;
    imgDot->Visible = shown;
    imgSata2->Visible = shown;
    if (!shown) return;
    if (!CopyDigit(imgSata1, "imgS", whole) || !CopyDigit(imgSata2, "imgS", tenth)) {
        imgSata1->Visible = false;
        imgSata2->Visible = false;
    }
}

// A negative value hides the needle; this is how the painters take a gauge away.
void TfrmMainForm::DrawGaugeNeedle(TImage* picture, int v) {
    if (v < 0) {
        picture->Visible = false;
        return;
    }
    picture->Visible = true;
    const gauges::Needle n = gauges::NeedleFor(picture->Width, picture->Height, v);
    TCanvas* canvas = picture->Canvas;
    // The whole picture in the brush colour, which is the picture's transparent colour: this
    // erases the previous needle and leaves the dial below visible.
    canvas->Brush->Style = bsSolid;
    canvas->FillRect(TRect(0, 0, picture->Width, picture->Height));
    // Two 2-pixel edges run from the base points to the tip, and a 1-pixel centre line runs from
    // the centre to the tip over them.
    canvas->Pen->Color = kNeedleEdge;
    canvas->Pen->Width = 2;
    canvas->MoveTo(static_cast<int>(n.x1), static_cast<int>(n.y1));
    canvas->LineTo(n.tipX, n.tipY);
    canvas->MoveTo(static_cast<int>(n.x2), static_cast<int>(n.y2));
    canvas->LineTo(n.tipX, n.tipY);
    canvas->Pen->Color = kNeedleCentre;
    canvas->Pen->Width = 1;
    canvas->MoveTo(n.cx, n.cy);
    canvas->LineTo(n.tipX, n.tipY);
    picture->Invalidate();
}

void TfrmMainForm::AnimateGauge(TTimer* timer, TImage* picture, gauges::GaugeState& gauge) {
    // Off first: the messages processed below may deliver the next tick.
    timer->Enabled = false;
    // The needle is drawn at the truncated current value. The timer is re-enabled only while
    // AdvanceGauge reports the target not yet reached, so the last tick draws the target and the
    // animation stops.
    const bool again = gauges::AdvanceGauge(gauge);
    DrawGaugeNeedle(picture, static_cast<int>(gauge.current));
    Application->ProcessMessages();
    if (again) timer->Enabled = true;
}

// Both needle timers share AnimateGauge; each passes its own timer, picture and state, so the two
// animations advance independently.
void TfrmMainForm::tmrFreeTimer(TObject*) { AnimateGauge(tmrFree, imgFree, FFreeGauge); }

void TfrmMainForm::tmrARSTimer(TObject*) { AnimateGauge(tmrARS, imgARS, FHealthGauge); }
