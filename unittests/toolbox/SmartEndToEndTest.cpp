// SMART DETAILS of the real Orventa on an X display, on smart-18.json (the brand drive's fourth
// attribute below its threshold): in a screenshot the text of grid row 4 is red and no other
// row's is. The picture is saved under toolbox-screenshots/ beside this test program.
#include <gtest/gtest.h>

#include "unittests/toolbox/ToolboxRun.h"

namespace {

using namespace testsupport;
using namespace toolboxtest;

bool MarkedRed(const Rgb& p) { return p.r > 200 && p.g < 60 && p.b < 60; }

class SmartOnDisplay : public ToolboxOnDisplay {};

TEST_F(SmartOnDisplay, TheFailingAttributesRowIsRed) {
    ToolboxRun run(display_->Name(), SourceFolder() / "unittests" / "machines" / "smart-18.json", folder_ / "run");
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    for (const Child& c : Children(window))
        if (c.className == "TAdvGlowButton" && c.text == "SMART DETAILS") SendMessageA(c.handle, BM_CLICK, 0, 0);
    RECT grid{};
    for (const Child& c : Children(window))
        if (c.className == "TStringGrid") grid = c.rect;
    ASSERT_GT(Width(grid), 400);

    // Rows are 24 pixels and a line: row r spans [25 r, 25 r + 24) below the grid's top.
    auto row = [&](int r) { return RECT{grid.left, grid.top + 25 * r + 2, grid.left + 480, grid.top + 25 * r + 22}; };
    int redInRow4 = 0, redElsewhere = -1;
    WaitUntil(
        [&] {
            const Shot shot = Screenshot(display_->Name());
            if (shot.empty()) return false;
            redInRow4 = CountPixels(shot, row(4), MarkedRed);
            redElsewhere = 0;
            for (int r = 0; r <= 7; ++r)
                if (r != 4) redElsewhere += CountPixels(shot, row(r), MarkedRed);
            return redInRow4 > 30;
        });
    EXPECT_GT(redInRow4, 30);
    EXPECT_EQ(redElsewhere, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    SavePicture(frame, "smart-18-row4-red");
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

}  // namespace
