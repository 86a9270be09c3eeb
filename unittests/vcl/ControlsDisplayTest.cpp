// The toolbox window's controls on a real display: vcl_controls_probe (beside this test program)
// shows the S.M.A.R.T. grid with its fourth attribute below threshold, two progress rings and a
// download held at 40 %; in a screenshot the flagged row's text is red and no other row's is, the
// passed ring is green all round while the running one shows progress and inactive segments, and
// the download's progress dialog stands on the screen with its bar part filled.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/win32.h"
#include "unittests/support/ProgramOnDisplay.h"
#include "unittests/support/RealTime.h"
#include "unittests/support/Xvfb.h"

namespace {

using namespace testsupport;

bool Red(const Rgb& p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool Green(const Rgb& p) { return p.r < 60 && p.g > 200 && p.b < 60; }
bool DarkGrey(const Rgb& p) { return p.r > 0x28 && p.r < 0x44 && p.g > 0x28 && p.g < 0x44 && p.b > 0x28 && p.b < 0x44; }
bool BarGreen(const Rgb& p) { return p.r < 0x30 && p.g > 0x98 && p.g < 0xC8 && p.b < 0x40; }

RECT ChildRect(HWND window, const std::string& className) {
    for (const Child& c : Children(window))
        if (c.className == className) return c.rect;
    return RECT{};
}

TEST(ControlsDisplay, TheGridsRedRowTheRingsAndTheDownloadDialog) {
    TestDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no X display and Xvfb did not start";
    const std::filesystem::path probe = SelfFolder() / "vcl_controls_probe";
    ASSERT_TRUE(std::filesystem::exists(probe)) << probe;
    ProgramOnDisplay program(probe, display.Name());
    ASSERT_TRUE(program.Started());
    HWND window = program.WaitForWindow("TControlsProbe", "Quillbox controls");
    ASSERT_NE(window, nullptr);
    HWND dialog = program.WaitForWindow(nullptr, "Downloading");
    ASSERT_NE(dialog, nullptr);

    const RECT grid = ChildRect(window, "TStringGrid");
    ASSERT_GT(Width(grid), 400);
    RECT rings[2];
    int found = 0;
    for (const Child& c : Children(window))
        if (c.className == "TAdvCircularProgress" && found < 2) rings[found++] = c.rect;
    ASSERT_EQ(found, 2);
    // The dialog's bar, once the transfer has reached its hold: its percentage reads 40 %. Until
    // the first progress its labels are empty, and a loaded machine may take long to get there.
    RECT bar{};
    bool held = false;
    for (const auto until = std::chrono::steady_clock::now() + test_support::RealTimeBound(60);
         !held && std::chrono::steady_clock::now() < until;) {
        for (const Child& c : Children(dialog)) {
            if (c.className == "ProgressBar") bar = c.rect;
            held = held || c.text == "40 %";
        }
        held = held && Width(bar) > 0;
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held) << "the download dialog did not show its bar at 40 % within " << test_support::BoundText(60);

    // Rows are 24 pixels and a line: row r spans [25 r, 25 r + 24) below the grid's top. The
    // rows 1-8 are clear of the dialog.
    auto row = [&](int r) {
        return RECT{grid.left, grid.top + 25 * r + 2, grid.left + 380, grid.top + 25 * r + 22};
    };
    int redInRow4 = 0, redElsewhere = -1, passedGreen = 0, runningGreen = 0, runningGrey = 0, barGreen = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < until;) {
        const Shot shot = Screenshot(display.Name());
        ASSERT_FALSE(shot.empty()) << "no screenshot (xwd is needed)";
        redInRow4 = CountPixels(shot, row(4), Red);
        redElsewhere = 0;
        for (int r = 1; r <= 8; ++r)
            if (r != 4) redElsewhere += CountPixels(shot, row(r), Red);
        runningGreen = CountPixels(shot, rings[0], Green);
        runningGrey = CountPixels(shot, rings[0], DarkGrey);
        passedGreen = CountPixels(shot, rings[1], Green);
        barGreen = CountPixels(shot, bar, BarGreen);
        if (redInRow4 > 30 && barGreen > 100 && passedGreen > 2000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GT(redInRow4, 30);
    EXPECT_EQ(redElsewhere, 0);
    EXPECT_GT(passedGreen, 2000);
    EXPECT_GT(runningGreen, 500);
    EXPECT_GT(runningGrey, 500);
    // The bar of the dialog is filled to its 40 %, not further.
    EXPECT_GT(barGreen, Width(bar) * 10 * 30 / 100);
    EXPECT_LT(barGreen, Width(bar) * 15 * 50 / 100);

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
