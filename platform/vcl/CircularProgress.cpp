/*
 * Draws a segmented ring whose segments show progress between Min and Max. While Enabled, a timer
 * also moves a highlighted head with a tail around it. BuildShape records each pixel's segment and
 * smoothed coverage, and is rebuilt whenever the size differs from the last build. Paint colours
 * segments through SegmentColor and writes the ARGB pixels into an off-screen bitmap drawn over an
 * optional background. The setters of the ring and its appearance repaint through Invalidate.
 */
#include "platform/vcl/CircularProgress.h"

#include <algorithm>
#include <cmath>

namespace Advcircularprogress {

namespace {

constexpr double kHalfTurn = 3.14159265358979323846;
// The ring's width as a share of its outer radius, and the gap between segments as a share of
// a segment's angle.
constexpr double kThickness = 0.30;
constexpr double kGap = 0.22;
constexpr int kSubsamples = 4;  // per pixel side, for smooth edges

}  // namespace

// ---- appearance ----

void TProgressAppearance::Changed() {
    // An appearance with no owner only stores the colour.
    if (owner_ != nullptr) owner_->Invalidate();
}
void TProgressAppearance::SetActiveSegmentColor(TColor c) {
    active_ = c;
    Changed();
}
void TProgressAppearance::SetInActiveSegmentColor(TColor c) {
    inactive_ = c;
    Changed();
}
void TProgressAppearance::SetProgressSegmentColor(TColor c) {
    progress_ = c;
    Changed();
}
void TProgressAppearance::SetTransitionSegmentColor(TColor c) {
    transition_ = c;
    Changed();
}
void TProgressAppearance::SetBackGroundColor(TColor c) {
    background_ = c;
    Changed();
}

// ---- the ring ----

TAdvCircularProgress::TAdvCircularProgress(TComponent* AOwner)
    : TGraphicControl(AOwner), Appearance(new TProgressAppearance(this)), appearance_(Appearance) {
    width_ = height_ = 64;
    timer_ = vcl::AddTimer([this] { Step(); });
    // Animation starts with Enabled, as the form's stream sets it; a new ring stands still.
    enabled_ = false;
}

TAdvCircularProgress::~TAdvCircularProgress() { vcl::RemoveTimer(timer_); }

void TAdvCircularProgress::SetPosition(int position) {
    if (position == position_) return;
    position_ = position;
    Invalidate();
}

void TAdvCircularProgress::SetMin(int v) {
    min_ = v;
    Invalidate();
}

void TAdvCircularProgress::SetMax(int v) {
    max_ = v;
    Invalidate();
}

void TAdvCircularProgress::SetInterval(unsigned ms) {
    // The interval is at least 1 ms, and a running timer restarts at the new interval.
    interval_ = std::max(1u, ms);
    if (enabled_) vcl::StartTimer(timer_, interval_);
}

void TAdvCircularProgress::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    TGraphicControl::SetEnabled(enabled);
    if (enabled) {
        vcl::StartTimer(timer_, interval_);
    } else {
        vcl::StopTimer(timer_);
    }
    Invalidate();
}

void TAdvCircularProgress::Step() {
    // The head wraps from the last segment back to 0.
    step_ = (step_ + 1) % kSegments;
    Invalidate();
}

int TAdvCircularProgress::FilledSegments() const {
    // An empty or inverted range shows the ring full when the position is above Min, and empty
    // otherwise.
    if (max_ <= min_) return position_ > min_ ? kSegments : 0;
    // Values past either end draw the ring full or empty.
    const long long span = static_cast<long long>(max_) - min_;
    const long long at = std::clamp(static_cast<long long>(position_) - min_, 0LL, span);
    // The division rounds down, so the last segment fills only at Max. If kSegments were 12, Min
    // 0, Max 100 and position 55 would fill 660 / 100 = 6 segments.
    return static_cast<int>(at * kSegments / span);
}

TColor TAdvCircularProgress::SegmentColor(int i) const {
    if (enabled_) {
        // Counts how many segments i lies behind the head, wrapping around. The head takes the
        // active colour, the next kTail behind it the transition colour, and the rest show
        // progress.
        const int behind = (step_ - i + kSegments) % kSegments;
        if (behind == 0) return Appearance->ActiveSegmentColor;
        if (behind <= kTail) return Appearance->TransitionSegmentColor;
    }
    return i < FilledSegments() ? Appearance->ProgressSegmentColor : Appearance->InActiveSegmentColor;
}

void TAdvCircularProgress::Resize() {
    TGraphicControl::Resize();
    // -1 forces the next paint or hit test to rebuild the shape.
    shapeWidth_ = shapeHeight_ = -1;
}

double TAdvCircularProgress::HoleRadius() const {
    const double outer = std::min(width_, height_) / 2.0 - 0.5;
    return outer > 1 ? outer * (1.0 - kThickness) : 0.0;
}

// Which segment each pixel belongs to and how much of the pixel the segment covers, sampled on
// a grid inside the pixel so that the ring's edges and the gaps come out smooth.
void TAdvCircularProgress::BuildShape() {
    const int w = width_, h = height_;
    shapeWidth_ = w;
    shapeHeight_ = h;
    segmentOf_.assign(static_cast<size_t>(w) * h, -1);
    coverage_.assign(static_cast<size_t>(w) * h, 0);
    const double cx = w / 2.0, cy = h / 2.0;
    const double outer = std::min(w, h) / 2.0 - 0.5;
    const double inner = outer * (1.0 - kThickness);
    // A ring whose outer radius is at most one pixel has no shape, and every pixel stays empty.
    if (outer <= 1) return;
    const double step = 2 * kHalfTurn / kSegments;
    const double halfGap = step * kGap / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int hits = 0, segment = -1;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    // Subsamples sit at the centres of a 4 by 4 grid inside the pixel: offsets
                    // 0.125, 0.375, 0.625 and 0.875.
                    const double px = x + (sx + 0.5) / kSubsamples - cx;
                    const double py = y + (sy + 0.5) / kSubsamples - cy;
                    const double r = std::sqrt(px * px + py * py);
                    if (r < inner || r > outer) continue;
                    // Clockwise from the top.
                    double a = std::atan2(px, -py);
                    if (a < 0) a += 2 * kHalfTurn;
                    // The min keeps an angle rounded up to a full turn from indexing one past the
                    // last segment.
                    const int s = std::min(kSegments - 1, static_cast<int>(a / step));
                    const double within = a - s * step;
                    // Samples within half a gap of either segment boundary fall into the gap. Each
                    // segment thus keeps 78% of its angle.
                    if (within < halfGap || within > step - halfGap) continue;
                    ++hits;
                    segment = s;
                }
            }
            if (hits == 0) continue;
            const size_t i = static_cast<size_t>(y) * w + x;
            // A pixel records the segment of its last covered sample.
            segmentOf_[i] = static_cast<int8_t>(segment);
            // Scales the hit count to 0–255: all 16 samples give 255, and 8 give 127.
            coverage_[i] = static_cast<uint8_t>(hits * 255 / (kSubsamples * kSubsamples));
        }
    }
}

int TAdvCircularProgress::SegmentAt(int x, int y) const {
    // Rebuilds the shape lazily, even from this const query, when the size has changed.
    if (shapeWidth_ != width_ || shapeHeight_ != height_) const_cast<TAdvCircularProgress*>(this)->BuildShape();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    const size_t i = static_cast<size_t>(y) * width_ + x;
    // A pixel belongs to a segment for hit tests only when at least about half covered (128 of
    // 255).
    return coverage_[i] >= 128 ? segmentOf_[i] : -1;
}

void TAdvCircularProgress::Paint() {
    if (width_ <= 0 || height_ <= 0) return;
    if (shapeWidth_ != width_ || shapeHeight_ != height_) BuildShape();
    if (Appearance->BackGroundColor != clNone) {
        Canvas->Brush->Style = bsSolid;
        Canvas->Brush->Color = Appearance->BackGroundColor;
        Canvas->FillRect(TRect(0, 0, width_, height_));
    }
    if (!picture_) picture_ = std::make_unique<TBitmap>();
    picture_->SetSize(width_, height_);
    // Each segment's colour is resolved once per paint, not once per pixel.
    uint32_t rgb[kSegments];
    for (int s = 0; s < kSegments; ++s) {
        const TColor c = ColorToRGB(SegmentColor(s));
        rgb[s] = (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
                 static_cast<uint32_t>(GetBValue(c));
    }
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const size_t i = static_cast<size_t>(y) * width_ + x;
            const uint32_t alpha = coverage_[i];
            // Coverage becomes the pixel's alpha, so uncovered pixels stay fully transparent and
            // the background shows through them.
            picture_->SetPixelArgb(x, y, alpha == 0 ? 0u : (alpha << 24) | rgb[segmentOf_[i]]);
        }
    }
    Canvas->Draw(0, 0, picture_.get());
}

}  // namespace Advcircularprogress
