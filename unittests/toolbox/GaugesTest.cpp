// The arithmetic of the DRIVE STATUS pictures: digit groups, SATA speed digits, needle tips and
// base points, and the 10 ms animation on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/vcl/TextLayout.h"
#include "toolbox/Gauges.h"

namespace {

using namespace gauges;

TEST(Gauges, DigitGroupsKeepLeadingZerosAndRefuseTooManyDigits) {
    const struct {
        int value, count;
        bool fits;
        int digits[5];
    } rows[] = {
        {5, 3, true, {0, 0, 5}},        {19, 3, true, {0, 1, 9}},       {100, 3, true, {1, 0, 0}},
        {999, 3, true, {9, 9, 9}},      {1000, 3, false, {}},           {480, 4, true, {0, 4, 8, 0}},
        {12000, 4, false, {}},          {99999, 5, true, {9, 9, 9, 9, 9}}, {100000, 5, false, {}},
        {0, 5, true, {0, 0, 0, 0, 0}},  {-1, 3, false, {}},
    };
    for (const auto& row : rows) {
        int digits[5] = {-1, -1, -1, -1, -1};
        EXPECT_EQ(SplitDigits(row.value, row.count, digits), row.fits) << row.value;
        if (!row.fits) continue;
        for (int i = 0; i < row.count; ++i) EXPECT_EQ(digits[i], row.digits[i]) << row.value << " at " << i;
    }
}

TEST(Gauges, SataSpeedDigits) {
    const struct {
        double x;
        bool shown;
        int whole, tenth;
    } rows[] = {{1.5, true, 1, 5}, {3.0, true, 3, 0}, {6.0, true, 6, 0}, {0.0, true, 0, 0},
                {-1.0, false, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), false, 0, 0}};
    for (const auto& row : rows) {
        int whole = -1, tenth = -1;
        EXPECT_EQ(SplitSpeed(row.x, whole, tenth), row.shown) << row.x;
        if (!row.shown) continue;
        EXPECT_EQ(whole, row.whole) << row.x;
        EXPECT_EQ(tenth, row.tenth) << row.x;
    }
}

// On the 172 x 172 gauge the centre is (86, 86); the tip is 74 pixels away.
TEST(Gauges, NeedleTipsAndBasePoints) {
    const Needle up = NeedleFor(172, 172, 50);  // 90 degrees exactly: straight up
    EXPECT_EQ(up.cx, 86);
    EXPECT_EQ(up.cy, 86);
    EXPECT_EQ(up.tipX, 86);
    EXPECT_EQ(up.tipY, 12);
    EXPECT_EQ(up.x1, 88.0);  // a vertical needle: base points beside the centre
    EXPECT_EQ(up.y1, 86.0);
    EXPECT_EQ(up.x2, 84.0);
    EXPECT_EQ(up.y2, 86.0);

    const Needle low = NeedleFor(172, 172, 0);  // -50 degrees: lower left
    EXPECT_EQ(low.tipX, 38);                    // trunc(86 - cos(-50°) x 74) = trunc(38.43)
    EXPECT_EQ(low.tipY, 142);                   // trunc(86 + sin(50°) x 74) = trunc(142.69)
    const Needle high = NeedleFor(172, 172, 100);  // 230 degrees: lower right
    EXPECT_EQ(high.tipX, 133);
    EXPECT_EQ(high.tipY, 142);
    // Symmetric about the vertical through the centre, within the truncations.
    EXPECT_EQ(low.tipY, high.tipY);

    // The base points lie 2 pixels either side of the centre, across the needle.
    for (const Needle& n : {low, high, NeedleFor(172, 172, 37)}) {
        EXPECT_NEAR(std::hypot(n.x1 - n.cx, n.y1 - n.cy), 2.0, 1.0);
        EXPECT_NEAR(std::hypot(n.x2 - n.cx, n.y2 - n.cy), 2.0, 1.0);
        const double across = (n.x1 - n.x2) * (n.tipX - n.cx) + (n.y1 - n.y2) * (n.tipY - n.cy);
        EXPECT_NEAR(across, 0.0, 40.0);  // nearly perpendicular (the intercept is truncated)
    }
}

// A needle whose tip lands on the centre's row (angle 0 or 180 would give exactly that) takes
// the horizontal base points, and no value divides by zero.
TEST(Gauges, EveryValueGivesFiniteBasePoints) {
    for (int v = 0; v <= 100; ++v) {
        const Needle n = NeedleFor(172, 172, v);
        for (const double d : {n.x1, n.y1, n.x2, n.y2}) EXPECT_TRUE(std::isfinite(d)) << v;
    }
    // Angle 0 is no whole value (v = 17.86); the horizontal case of a tiny picture:
    const Needle flat = NeedleFor(2, 2, 18);
    EXPECT_TRUE(std::isfinite(flat.x1) && std::isfinite(flat.y1));
}

TEST(Gauges, AnimationStopsExactlyOnItsTarget) {
    GaugeState g;
    SetGaugeTarget(g, 37.5);
    EXPECT_EQ(g.step, 1.0);
    int ticks = 0;
    while (AdvanceGauge(g)) ++ticks;
    EXPECT_EQ(ticks, 37);  // 38 ticks in all, the last one lands on 37.5
    EXPECT_EQ(g.current, 37.5);

    // Backward from where it stands.
    SetGaugeTarget(g, 12.0);
    EXPECT_EQ(g.step, -1.0);
    while (AdvanceGauge(g)) {
    }
    EXPECT_EQ(g.current, 12.0);

    // A target equal to the current value: one tick, no move.
    SetGaugeTarget(g, 12.0);
    EXPECT_FALSE(AdvanceGauge(g));
    EXPECT_EQ(g.current, 12.0);
}

TEST(Gauges, TargetsAreClampedToTheDial) {
    GaugeState g;
    SetGaugeTarget(g, 4294967206.0);  // 100 - 150 as an unsigned 32-bit number
    EXPECT_EQ(g.target, 100.0);
    SetGaugeTarget(g, -3.0);
    EXPECT_EQ(g.target, 0.0);
    SetGaugeTarget(g, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(g.target, 0.0);
}

// A text in a ring's hole: short texts on one line at the full size; longer ones smaller or on
// more lines, each line made of whole words and the block inside the circle; a single word
// wider than the hole at any size is broken rather than left over the ring.
TEST(Gauges, TextsFitTheHoleWithTheirWordsWhole) {
    TFont font;
    font.Name = "Segoe UI";
    const double radius = 33.65;
    const struct {
        const char* text;
        bool oneLine, full;
    } cases[] = {
        {"PASS", true, true},
        {"SCANNING", true, true},
        {"ReadFile Command Failed", false, false},
        {"Start Session Response TCG Command Packet Command Status Error", false, false},
        {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", false, false},
    };
    for (const auto& c : cases) {
        const HoleText fit = FitTextInHole(font, c.text, radius, 12, 6);
        EXPECT_TRUE(fit.fits) << c.text;
        EXPECT_EQ(fit.wrapWidth == 0, c.oneLine) << c.text;
        EXPECT_EQ(fit.pixels == 12, c.full) << c.text;
        EXPECT_LE(std::hypot(fit.width / 2.0, fit.height / 2.0), radius) << c.text;
        if (fit.wrapWidth == 0 || std::string(c.text).find(' ') == std::string::npos) continue;
        TFont sized;
        sized.Assign(font);
        sized.Height = -fit.pixels;
        std::string words = std::string(" ") + c.text + " ";
        for (std::string line : vcl::BreakLines(sized, c.text, fit.wrapWidth, true)) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            EXPECT_NE(words.find(" " + line + " "), std::string::npos) << c.text << ": \"" << line << "\"";
        }
    }
}

}  // namespace
