// Double clicks as on Windows, headless: the rule that pairs two presses (button, window, time,
// rectangle), and what each kind of control makes of the second press of a pair: a label or a
// picture (no window of its own: its parent's class decides) and a glow button answer with one
// OnClick and then OnDblClick; a push button clicks twice; a control whose window class asks for
// no double clicks gets the second press as a plain press.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/AdvGlowButton.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

using vcltest::ControlTest;

HWND const kWindow = reinterpret_cast<HWND>(0x10);
HWND const kOther = reinterpret_cast<HWND>(0x20);

TEST(DoubleClickRule, PairsASecondPressOfTheSameButtonOnTheSameWindowSoonAndNear) {
    const struct {
        const char* name;
        HWND window;
        TMouseButton button;
        uint32_t after;  // ms after the first press
        int dx, dy;      // from the first press
        bool pair;
    } cases[] = {
        {"at once, same place", kWindow, mbLeft, 0, 0, 0, true},
        {"80 ms", kWindow, mbLeft, 80, 0, 0, true},
        {"499 ms", kWindow, mbLeft, 499, 0, 0, true},
        {"500 ms: the double-click time has passed", kWindow, mbLeft, 500, 0, 0, false},
        {"left and up edge of the 4 x 4 rectangle", kWindow, mbLeft, 80, -2, -2, true},
        {"right and bottom edge", kWindow, mbLeft, 80, 1, 1, true},
        {"a pixel left of the rectangle", kWindow, mbLeft, 80, -3, 0, false},
        {"a pixel right of it", kWindow, mbLeft, 80, 2, 0, false},
        {"a pixel above it", kWindow, mbLeft, 80, 0, -3, false},
        {"a pixel below it", kWindow, mbLeft, 80, 0, 2, false},
        {"another window", kOther, mbLeft, 80, 0, 0, false},
        {"the other button", kWindow, mbRight, 80, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vcl::DoubleClickRule rule;
        const uint32_t first = 0xFFFFFF00u;  // the input clock wraps between the presses
        EXPECT_FALSE(rule.Press(kWindow, mbLeft, 100, 200, first));
        EXPECT_EQ(rule.Press(c.window, c.button, 100 + c.dx, 200 + c.dy, first + c.after), c.pair);
    }
}

TEST(DoubleClickRule, APairEndsItAndAnyOtherPressCanStartOne) {
    vcl::DoubleClickRule rule;
    // Three quick presses: a double click, then the first press of a new one.
    EXPECT_FALSE(rule.Press(kWindow, mbLeft, 10, 10, 1000));
    EXPECT_TRUE(rule.Press(kWindow, mbLeft, 10, 10, 1080));
    EXPECT_FALSE(rule.Press(kWindow, mbLeft, 10, 10, 1160));
    EXPECT_TRUE(rule.Press(kWindow, mbLeft, 10, 10, 1240));
    // A press that pairs with nothing (too late) is the first of the next pair.
    EXPECT_FALSE(rule.Press(kWindow, mbLeft, 10, 10, 5000));
    EXPECT_TRUE(rule.Press(kWindow, mbLeft, 11, 11, 5100));
    // A press elsewhere (a pop-up) between two presses parts them.
    EXPECT_FALSE(rule.Press(kWindow, mbLeft, 10, 10, 6000));
    rule.Forget();
    EXPECT_FALSE(rule.Press(kWindow, mbLeft, 10, 10, 6080));
}

// A windowed control whose class asks for no double clicks.
class TNoDoubleClicks : public TWinControl {
public:
    explicit TNoDoubleClicks(TComponent* AOwner) : TWinControl(AOwner) {}
    unsigned WindowClassStyle() const override { return CS_VREDRAW | CS_HREDRAW; }
    std::vector<unsigned> messages;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) messages.push_back(m.Msg);
        TWinControl::WndProc(m);
    }
};

class DoubleClickTest : public ControlTest {
protected:
    DoubleClickTest() { form->Show(); }
    // Counts the clicks, double clicks and presses (with their shift) of a control.
    void Watch(TControl* c) {
        c->OnClick = [this](TObject*) { ++clicks; };
        c->OnDblClick = [this](TObject*) { ++doubleClicks; };
        c->OnMouseDown = [this](TObject*, TMouseButton, TShiftState shift, int, int) { downs.push_back(shift); };
    }
    // A press and release, then the second press of a double click and its release, at a point.
    void DoubleClickAt(int x, int y) {
        form->MouseDownAt(mbLeft, x, y);
        form->MouseUpAt(mbLeft, x, y);
        form->MouseDownAt(mbLeft, x, y, ssDouble);
        form->MouseUpAt(mbLeft, x, y);
    }
    int clicks = 0, doubleClicks = 0;
    std::vector<TShiftState> downs;
};

TEST_F(DoubleClickTest, EachKindOfControlAnswersTheSecondPressAsOnWindows) {
    const struct {
        const char* name;
        std::function<TControl*()> make;
        int clicks, doubleClicks;
        TShiftState secondDown;
    } cases[] = {
        {"a label on a panel", [this] {
             auto* panel = Make<TWinControl>(10, 10, 200, 100);
             return Make<TLabel>(10, 10, 100, 30, panel);
         }, 1, 1, ssLeft | ssDouble},
        {"a picture on the form", [this] { return Make<TImage>(20, 20, 100, 30); }, 1, 1,
         ssLeft | ssDouble},
        {"a glow button", [this] { return Make<TAdvGlowButton>(20, 20, 100, 30); }, 1, 1,
         ssLeft | ssDouble},
        {"a push button clicks twice", [this] { return Make<TButton>(20, 20, 100, 30); }, 2, 0,
         ssLeft},
        {"a control whose class asks for no double clicks",
         [this] { return Make<TNoDoubleClicks>(20, 20, 100, 30); }, 2, 0, ssLeft},
        {"a label on a parent whose class asks for none", [this] {
             auto* parent = Make<TNoDoubleClicks>(10, 10, 200, 100);
             return Make<TLabel>(10, 10, 100, 30, parent);
         }, 2, 0, ssLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TControl* control = c.make();
        clicks = doubleClicks = 0;
        downs.clear();
        Watch(control);
        const TPoint at = form->ScreenToClient(control->ClientToScreen(TPoint(5, 5)));
        DoubleClickAt(at.X, at.Y);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(doubleClicks, c.doubleClicks);
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[0], ssLeft);
        EXPECT_EQ(downs[1], c.secondDown);
        EXPECT_FALSE(control->MouseCaptured()) << "still held after the release";
        if (control->Parent != form)
            delete control->Parent;
        else
            delete control;
    }
}

TEST_F(DoubleClickTest, AWindowWithoutDoubleClicksGetsAPlainPress) {
    auto* control = Make<TNoDoubleClicks>(20, 20, 100, 30);
    DoubleClickAt(30, 30);
    EXPECT_EQ(control->messages, (std::vector<unsigned>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
}

// The press's window, as the display's rule compares it: a label's is its parent's (two labels
// of one panel are one window, as on Windows), a button's its own, the form's where no control is.
TEST_F(DoubleClickTest, APressArrivesInTheWindowOfTheControlOrOfItsParent) {
    auto* panel = Make<TWinControl>(10, 10, 200, 100);
    Make<TLabel>(10, 10, 50, 30, panel);
    Make<TLabel>(100, 10, 50, 30, panel);
    auto* button = Make<TButton>(300, 10, 75, 25);
    EXPECT_EQ(form->MouseWindowAt(25, 25), panel->Handle);
    EXPECT_EQ(form->MouseWindowAt(115, 25), panel->Handle);
    EXPECT_EQ(form->MouseWindowAt(310, 20), button->Handle);
    EXPECT_EQ(form->MouseWindowAt(500, 300), form->Handle);
}

}  // namespace
