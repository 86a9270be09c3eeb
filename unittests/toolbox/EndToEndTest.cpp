// The real Orventa end to end, on an X display (the environment's, else an Xvfb started here):
// the program runs on the embedded default machine or a description of unittests/machines/;
// this process finds its window through the window search of the Win32 layer, clicks each tab
// button, looks at the drawn pixels and saves a picture of each tab (English, German and
// Japanese) under toolbox-screenshots/ beside this test program. It also starts the program a
// second time, and checks the start-up outcomes of a machine without a disk and of one with
// only other makers' drives (the companion beside the program is a recorder here).
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"
#include "unittests/support/ProgramOnDisplay.h"
#include "unittests/support/Xvfb.h"
#include "unittests/toolbox/TestTrayManager.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using namespace toolboxtest;
using Clock = std::chrono::steady_clock;

const Child* Find(const std::vector<Child>& children, const std::string& className, const std::string& text) {
    for (const Child& c : children)
        if (c.className == className && c.text == text) return &c;
    return nullptr;
}

bool WhiteNeedle(const Rgb& p) { return p.r > 225 && p.g > 225 && p.b > 225; }

class ToolboxEndToEnd : public ToolboxOnDisplay {};

const char* const kTabCaptions[] = {"DRIVE STATUS",      "SECURE FORMAT",   "FW     UPDATE", "Quillbox  INFO",
                                    "SIGN           IN", "DIAGNOSTIC SCAN", "SMART DETAILS"};

// A language of the window: its name in the test's name, its user language (empty: the embedded
// default's English) and its text block.
struct Language {
    const char* name;
    const char* language;
    int base;
};

// Its name in test listings (the same in every build).
void PrintTo(const Language& p, std::ostream* out) { *out << p.name; }

class ToolboxInLanguage : public ToolboxEndToEnd, public ::testing::WithParamInterface<Language> {};

// Each tab of the embedded default, in English, German and Japanese: the DRIVE STATUS tab shows
// the SATA brand drive's digits, both needles and the combo item of C:.
TEST_P(ToolboxInLanguage, EachTab) {
    const Language& l = GetParam();
    const std::string tag = *l.language ? l.language : "0x0409";
    ToolboxRun run(display_->Name(), *l.language ? DefaultWithLanguage(l.language) : fs::path(),
                   folder_ / ("run-" + tag));
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << tag << ": no window; output:\n" << run.Output();
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(Width(frame), 540);
    EXPECT_EQ(Height(frame), 390);

    std::vector<Child> children = Children(window);
    // The combo shows the system drive, the brand drive on SATA, with its letter.
    bool comboFound = false;
    for (const Child& c : children)
        if (c.className == "TComboBox") {
            comboFound = true;
            EXPECT_GE(c.text.size(), 5u);
            EXPECT_EQ(c.text.substr(c.text.size() - 5), " [C:]") << c.text;
        }
    EXPECT_TRUE(comboFound);
    // The brand drive's digit groups are shown: free space and health in large digits (6),
    // capacity, SATA speed and hours in small ones (4 + 2 + 5); the needles are drawn.
    int large = 0, small = 0;
    for (const Child& c : children) {
        if (c.className != "TImage" || !c.visible) continue;
        large += Width(c.rect) == 28 && Height(c.rect) == 39;
        small += Width(c.rect) == 16 && Height(c.rect) == 24;
    }
    EXPECT_EQ(large, 6) << tag;
    EXPECT_EQ(small, 11) << tag;
    int needles = 0;
    bool shot = true;
    WaitUntil(
        [&] {
            const Shot screen = Screenshot(display_->Name());
            shot = !screen.empty();
            needles = 0;
            for (const Child& c : Children(window))
                if (c.className == "TImage" && c.visible && Width(c.rect) == 172 && Height(c.rect) == 172 &&
                    CountPixels(screen, c.rect, WhiteNeedle) >= 40)
                    ++needles;
            return !shot || needles == 2;
        });
    ASSERT_TRUE(shot) << "no screenshot (xwd is needed)";
    EXPECT_EQ(needles, 2) << tag;

    for (int tab = 0; tab < 7; ++tab) {
        const Child* button = Find(children, "TAdvGlowButton", kTabCaptions[tab]);
        ASSERT_NE(button, nullptr) << kTabCaptions[tab];
        SendMessageA(button->handle, BM_CLICK, 0, 0);
        WaitForDrawing(window);
        // The panel of the tab is the only one shown.
        int shownPanels = 0;
        for (const Child& c : Children(window))
            if (c.className == "TAdvPanel" && c.visible) ++shownPanels;
        EXPECT_EQ(shownPanels, 1) << tag << " tab " << tab + 1;
        SavePicture(frame, "orventa-" + tag + "-tab" + std::to_string(tab + 1));
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
    EXPECT_EQ(run.CompanionStarts(), 0) << tag;
}

INSTANTIATE_TEST_SUITE_P(ToolboxEndToEnd, ToolboxInLanguage,
                         ::testing::Values(Language{"English", "", 30000}, Language{"German", "0x0407", 38000},
                                           Language{"Japanese", "0x0411", 33000}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

// A second start while the first window is shown: it ends with 0 of itself (it enters no message
// loop; the bound is only for a hung program), without a window of its own, and the first stays
// shown.
TEST_F(ToolboxEndToEnd, SecondStartRaisesTheFirstAndEnds) {
    ToolboxRun first(display_->Name(), fs::path(), folder_ / "first");
    HWND window = first.WaitForWindow();
    ASSERT_NE(window, nullptr) << first.Output();
    ToolboxRun second(display_->Name(), fs::path(), folder_ / "second");
    EXPECT_EQ(second.WaitForExit(), 0) << second.Output();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(FindWindowA("TfrmMainForm", "Quillbox"), window);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(), 0) << first.Output();
}

// With a tray manager, the minimize link hides the window into the tray; a second start brings
// it back and ends with 0.
TEST_F(ToolboxEndToEnd, SecondStartBringsTheWindowBackFromTheTray) {
    toolboxtest::TestTrayManager tray(display_->Name());
    ASSERT_TRUE(tray.Owns());
    ToolboxRun first(display_->Name(), fs::path(), folder_ / "first");
    HWND window = first.WaitForWindow();
    ASSERT_NE(window, nullptr) << first.Output();
    RECT frame{};
    GetWindowRect(window, &frame);
    HWND minimize = nullptr;
    for (const Child& c : Children(window))
        if (c.className == "TLabel" && Width(c.rect) == 20 && Height(c.rect) == 20 && c.rect.left - frame.left == 486)
            minimize = c.handle;
    ASSERT_NE(minimize, nullptr);
    ClickOn(minimize);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); })) << "still shown after the minimize link";

    ToolboxRun second(display_->Name(), fs::path(), folder_ / "second");
    EXPECT_EQ(second.WaitForExit(), 0) << second.Output();
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; })) << "not back from the tray";
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(), 0) << first.Output();
}

// Only other makers' drives: the companion is started exactly once and the window opens. No
// disk: text 33 in the information dialog, and the program ends with 0 without a main window. A
// clock setting that names no clock stops it before any window with one line and status 2.
TEST_F(ToolboxEndToEnd, StartUpOutcomes) {
    {
        ToolboxRun run(display_->Name(), SourceFolder() / "unittests" / "machines" / "companion-other-makers.json",
                       folder_ / "foreign");
        HWND window = run.WaitForWindow();
        ASSERT_NE(window, nullptr) << run.Output();
        EXPECT_TRUE(WaitUntil([&] { return run.CompanionStarts() > 0; })) << "the companion was not started";
        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
        EXPECT_EQ(run.CompanionStarts(), 1);
    }
    {
        ToolboxRun run(display_->Name(), SourceFolder() / "unittests" / "machines" / "companion-no-disk.json",
                       folder_ / "none");
        // The dialog shows text 33; its OK button ends it.
        HWND ok = nullptr;
        std::string instruction;
        for (auto until = Clock::now() + test_support::RealTimeBound(30); Clock::now() < until && ok == nullptr;) {
            if (HWND dialog = FindWindowA("TAdvTaskDialogForm", nullptr); dialog != nullptr && IsWindowVisible(dialog)) {
                for (const Child& c : Children(dialog)) {
                    if (c.text == "OK") ok = c.handle;
                    if (c.text == LoadStr(30033).str()) instruction = c.text;
                }
            }
            HWND main = FindWindowA("TfrmMainForm", "Quillbox");
            EXPECT_TRUE(main == nullptr || !IsWindowVisible(main));
            if (run.Ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(ok, nullptr) << run.Output();
        EXPECT_EQ(instruction, "No Hard Disk found !");
        SendMessageA(ok, BM_CLICK, 0, 0);
        EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
        EXPECT_EQ(run.CompanionStarts(), 0);
    }
    {
        ToolboxRun run(display_->Name(), fs::path(), folder_ / "clock", {{"QUILLBOX_CLOCK", "fast:0"}});
        EXPECT_EQ(run.WaitForExit(), 2);
        const std::string output = run.Output();
        EXPECT_EQ(output.rfind("QUILLBOX_CLOCK=fast:0: ", 0), 0u) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_EQ(FindWindowA("TfrmMainForm", nullptr), nullptr);
        EXPECT_EQ(run.CompanionStarts(), 0);
    }
}

}  // namespace
