// TAdvCircularProgress headless: which segments show progress for a position (full above the
// end, empty below the start), the animation on the virtual clock, and the pixels of the ring
// as the display draws them.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sim/Clock.h"
#include "platform/vcl/CircularProgress.h"
#include "platform/vcl/Forms.h"
#include "unittests/support/Headless.h"

namespace {

constexpr TColor kActive = 0xFFFF00, kInactive = 0x363636, kProgress = 0x00FF00, kTransition = 0x800000;

class RingForm : public TForm {
public:
    explicit RingForm(TComponent* AOwner) : TForm(AOwner) {
        BorderStyle = bsNone;
        ClientWidth = 200;
        ClientHeight = 160;
        Color = clBlack;
        Ring = new TAdvCircularProgress(this);
        Ring->Parent = this;
        Ring->SetBounds(20, 10, 140, 140);
        Ring->Appearance->ActiveSegmentColor = kActive;
        Ring->Appearance->InActiveSegmentColor = kInactive;
        Ring->Appearance->ProgressSegmentColor = kProgress;
        Ring->Appearance->TransitionSegmentColor = kTransition;
        Ring->Interval = 100;
    }
    TAdvCircularProgress* Ring;
};

struct RingTest : ::testing::Test {
    sim::ScopedVirtualClock clock;
    RingForm* form = new RingForm(nullptr);
    TAdvCircularProgress& ring = *form->Ring;
    ~RingTest() override { delete form; }

    // The form pixel at the middle of segment s, halfway through the ring's width.
    TColor SegmentPixel(const TBitmap& b, int s) {
        const double a = (s + 0.5) * 2 * 3.14159265358979 / TAdvCircularProgress::kSegments;
        const double r = 70 * (1 - 0.15);
        const int x = static_cast<int>(std::lround(70 + r * std::sin(a)));
        const int y = static_cast<int>(std::lround(70 - r * std::cos(a)));
        EXPECT_EQ(ring.SegmentAt(x, y), s);
        return b.Pixel(20 + x, 10 + y);
    }
    void Pump(int ms) {
        clock->Sleep(ms);
        vcl::ProcessPending();
    }
};

TEST_F(RingTest, PositionFillsSegmentsClockwiseAndValuesPastTheEndsClamp) {
    struct Case {
        int position, filled;
    } cases[] = {{0, 0}, {1, 0}, {50, 12}, {99, 23}, {100, 24}, {150, 24}, {-5, 0}};
    for (const Case& c : cases) {
        ring.Position = c.position;
        EXPECT_EQ(ring.Position, c.position);
        EXPECT_EQ(ring.FilledSegments(), c.filled) << c.position;
    }
    ring.Max = 200;
    ring.Position = 50;
    EXPECT_EQ(ring.FilledSegments(), 6);
}

TEST_F(RingTest, DrawsProgressAndInactiveSegmentsOnATransparentBackground) {
    ring.Position = 50;
    TBitmap b;
    form->PaintTo(b);
    for (int s = 0; s < TAdvCircularProgress::kSegments; ++s)
        EXPECT_EQ(SegmentPixel(b, s), s < 12 ? kProgress : kInactive) << "segment " << s;
    EXPECT_EQ(b.Pixel(20 + 70, 10 + 70), clBlack);  // the middle shows what lies below
    EXPECT_EQ(b.Pixel(20 + 1, 10 + 1), clBlack);    // and so do the corners
    // A full ring, also for a value above the end.
    ring.Position = 137;
    form->PaintTo(b);
    for (int s = 0; s < TAdvCircularProgress::kSegments; ++s) EXPECT_EQ(SegmentPixel(b, s), kProgress);
    // The edges are smooth: some pixels of the ring are blends of its colour and the backdrop.
    int blends = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 140; ++x) {
            const TColor c = b.Pixel(20 + x, 10 + y);
            blends += c != clBlack && c != kProgress ? 1 : 0;
        }
    EXPECT_GT(blends, 100);
}

TEST_F(RingTest, AnimatesOnlyWhileEnabledOneSegmentPerInterval) {
    EXPECT_FALSE(ring.Enabled);
    EXPECT_EQ(ring.ActiveSegment(), -1);
    Pump(500);
    EXPECT_EQ(ring.ActiveSegment(), -1);

    ring.Enabled = true;
    EXPECT_EQ(ring.ActiveSegment(), 0);
    for (int i = 1; i <= 3; ++i) {
        Pump(100);
        EXPECT_EQ(ring.ActiveSegment(), i);
    }
    // The head in the active colour, the two behind it in the transition colour.
    TBitmap b;
    form->PaintTo(b);
    EXPECT_EQ(SegmentPixel(b, 3), kActive);
    EXPECT_EQ(SegmentPixel(b, 2), kTransition);
    EXPECT_EQ(SegmentPixel(b, 1), kTransition);
    EXPECT_EQ(SegmentPixel(b, 0), kInactive);

    ring.Enabled = false;
    Pump(1000);
    form->PaintTo(b);
    for (int s = 0; s < TAdvCircularProgress::kSegments; ++s) EXPECT_EQ(SegmentPixel(b, s), kInactive);
    // All four colours the same: a passed test's green ring.
    ring.Position = 100;
    ring.Appearance->ActiveSegmentColor = kProgress;
    ring.Appearance->InActiveSegmentColor = kProgress;
    ring.Appearance->TransitionSegmentColor = kProgress;
    ring.Enabled = true;
    form->PaintTo(b);
    for (int s = 0; s < TAdvCircularProgress::kSegments; ++s) EXPECT_EQ(SegmentPixel(b, s), kProgress);
}

}  // namespace
