// TAdvCircularProgress: a progress ring of segments. The segments from the top, clockwise, up to
// Position (of Min..Max) show the progress colour, the rest the inactive colour. While Enabled the
// ring animates: every Interval milliseconds an active segment moves one step clockwise, the
// segments just behind it in the transition colour, as a head with its tail. A Position above Max
// draws the ring full, below Min empty; Position keeps the value it was given.
//
//   pgRead->Appearance->ActiveSegmentColor = (TColor)0xFFFF00;
//   pgRead->Appearance->InActiveSegmentColor = (TColor)0x363636;
//   pgRead->Appearance->ProgressSegmentColor = (TColor)0x00FF00;
//   pgRead->Appearance->TransitionSegmentColor = (TColor)0x800000;
//   pgRead->Interval = 100;
//   pgRead->Enabled = true;    // animates
//   pgRead->Position = 42;
//
// The ring is drawn smooth-edged into a picture of the control's size and put on the canvas, so
// the headless core and the display show the same pixels; the background stays transparent
// unless Appearance->BackGroundColor is a colour.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/MessageLoop.h"

namespace Advcircularprogress {

class TAdvCircularProgress;

// The ring's colours; a change repaints the ring.
class TProgressAppearance : public TPersistent {
public:
    explicit TProgressAppearance(TAdvCircularProgress* owner) : owner_(owner) {}

    TColor GetActiveSegmentColor() const { return active_; }
    void SetActiveSegmentColor(TColor c);
    TColor GetInActiveSegmentColor() const { return inactive_; }
    void SetInActiveSegmentColor(TColor c);
    TColor GetProgressSegmentColor() const { return progress_; }
    void SetProgressSegmentColor(TColor c);
    TColor GetTransitionSegmentColor() const { return transition_; }
    void SetTransitionSegmentColor(TColor c);
    TColor GetBackGroundColor() const { return background_; }
    void SetBackGroundColor(TColor c);

    VCL_PROPERTY(TProgressAppearance, TColor, ActiveSegmentColor, GetActiveSegmentColor, SetActiveSegmentColor);
    VCL_PROPERTY(TProgressAppearance, TColor, InActiveSegmentColor, GetInActiveSegmentColor, SetInActiveSegmentColor);
    VCL_PROPERTY(TProgressAppearance, TColor, ProgressSegmentColor, GetProgressSegmentColor, SetProgressSegmentColor);
    VCL_PROPERTY(TProgressAppearance, TColor, TransitionSegmentColor, GetTransitionSegmentColor,
                 SetTransitionSegmentColor);
    VCL_PROPERTY(TProgressAppearance, TColor, BackGroundColor, GetBackGroundColor, SetBackGroundColor);

private:
    void Changed();
    TAdvCircularProgress* owner_;
    TColor active_ = 0x00A5FF, inactive_ = clSilver, progress_ = 0x00C000, transition_ = 0x80C0FF;
    TColor background_ = clNone;
};

class TAdvCircularProgress : public TGraphicControl {
public:
    explicit TAdvCircularProgress(TComponent* AOwner);
    ~TAdvCircularProgress() override;

    int GetPosition() const { return position_; }
    void SetPosition(int position);
    int GetMin() const { return min_; }
    void SetMin(int v);
    int GetMax() const { return max_; }
    void SetMax(int v);
    unsigned GetInterval() const { return interval_; }
    void SetInterval(unsigned ms);
    // Enabled is the animation switch.
    void SetEnabled(bool enabled) override;

    VCL_PROPERTY(TAdvCircularProgress, int, Position, GetPosition, SetPosition);
    VCL_PROPERTY(TAdvCircularProgress, int, Min, GetMin, SetMin);  // default 0
    VCL_PROPERTY(TAdvCircularProgress, int, Max, GetMax, SetMax);  // default 100
    VCL_PROPERTY(TAdvCircularProgress, unsigned, Interval, GetInterval, SetInterval);  // default 100 ms

    TProgressAppearance* const Appearance;

    // Segments around the ring, and the trailing segments drawn in the transition colour.
    static constexpr int kSegments = 24;
    static constexpr int kTail = 2;
    // How many segments show progress (0..kSegments).
    int FilledSegments() const;
    // The segment the animation stands on, -1 while not animating.
    int ActiveSegment() const { return enabled_ ? step_ : -1; }
    // The colour segment `i` is drawn in now.
    TColor SegmentColor(int i) const;
    // The segment under a point of the control (-1: between segments, inside or outside the ring).
    int SegmentAt(int x, int y) const;
    // The radius of the hole inside the segments, around the control's centre.
    double HoleRadius() const;

protected:
    void Paint() override;
    void Resize() override;

private:
    friend class TProgressAppearance;
    void Step();
    void BuildShape();

    int position_ = 0, min_ = 0, max_ = 100;
    unsigned interval_ = 100;
    int step_ = 0;
    vcl::TimerId timer_ = 0;
    std::unique_ptr<TProgressAppearance> appearance_;
    // Per pixel of the control: the segment it belongs to (-1 none) and its coverage 0..255.
    std::vector<int8_t> segmentOf_;
    std::vector<uint8_t> coverage_;
    int shapeWidth_ = -1, shapeHeight_ = -1;
    std::unique_ptr<TBitmap> picture_;
};

}  // namespace Advcircularprogress

using namespace Advcircularprogress;
