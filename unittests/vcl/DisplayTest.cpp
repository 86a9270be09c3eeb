// The FLTK display end to end: a real program of the class library (vcl_display_probe, beside
// this test program) shows its form on an X display (the environment's, else an Xvfb this test
// starts); this process finds the window through the Win32 window functions, reads its
// controls' texts, checks in a screenshot that the greeting label's pixels are drawn where the
// label is, clicks the "Close" button from here and sees the program end with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/win32.h"
#include "unittests/support/ProgramOnDisplay.h"
#include "unittests/support/Xvfb.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

TEST(Display, AnotherProcessReadsTheWindowSeesItsPixelsAndClicksItClosed) {
    TestDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no X display and Xvfb did not start";
    const fs::path probe = SelfFolder() / "vcl_display_probe";
    ASSERT_TRUE(fs::exists(probe)) << probe;

    ProgramOnDisplay program(probe, display.Name());
    ASSERT_TRUE(program.Started());

    // The window appears in the registry (the title compares ignoring case) as soon as the
    // form is being made; it is shown once Run starts.
    HWND window = program.WaitForWindow("TProbeForm", "QUILLBOX PROBE");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));

    const auto children = Children(window);
    HWND hello = nullptr;
    bool english = false, japanese = false;
    for (const Child& c : children) {
        if (c.className == "TLabel" && c.text == "Hello from Quillbox") hello = c.handle;
        english = english || c.text == "30000  No Hard Disk found !";
        japanese = japanese || c.text.rfind("33000  ", 0) == 0;
    }
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(english);
    EXPECT_TRUE(japanese);
    HWND close = FindWindowExA(window, nullptr, "TButton", "close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(GetParent(close), window);

    // The greeting is aqua on the dark backdrop: aqua pixels inside the label, none in the
    // window's empty lower-left corner.
    RECT label{}, frame{};
    ASSERT_TRUE(GetWindowRect(hello, &label));
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_GT(label.right - label.left, 50);
    int inside = 0, outside = -1;
    for (auto until = Clock::now() + std::chrono::seconds(20); inside < 20 && Clock::now() < until;) {
        const auto shot = Screenshot(display.Name());
        ASSERT_FALSE(shot.empty()) << "no screenshot (xwd is needed)";
        inside = CountPixels(shot, label, Aqua);
        outside = CountPixels(shot, RECT{frame.left + 10, frame.bottom - 40, frame.left + 200, frame.bottom - 10}, Aqua);
        if (inside < 20) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GE(inside, 20);
    EXPECT_EQ(outside, 0);

    // The click from this process runs the button's OnClick in the probe: the main form closes
    // and the program ends.
    SendMessageA(close, BM_CLICK, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0) << "the probe did not end well after the click";
    EXPECT_NE(program.Output().find("probe closed"), std::string::npos);
    EXPECT_EQ(FindWindowA("TProbeForm", nullptr), nullptr);
}

}  // namespace
