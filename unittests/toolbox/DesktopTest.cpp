// The toolbox on a desktop as a user meets it: a virtual display of this suite's own managed by
// openbox, real pointer input (xdotool), a real XEmbed tray (trayer), and the window properties
// as other X clients read them. A double click on the scan link starts one scan, and a double
// click on its Cancel cancels it once; the tray icon is a square of the tray's height showing the
// icon scaled to it; a Russian and a Chinese window title read back whole in both the UTF-8 and
// the ICCCM names, and openbox shows them; a link the pointer leaves (or whose window goes to the
// tray under it) loses its hover look. Pictures go to toolbox-screenshots/.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "unittests/support/Desktop.h"
#include "unittests/support/Process.h"
#include "unittests/toolbox/PhaseHold.h"
#include "unittests/toolbox/ScanTab.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using namespace toolboxtest;

long CentreX(const RECT& r) { return (r.left + r.right) / 2; }
long CentreY(const RECT& r) { return (r.top + r.bottom) / 2; }

// An X window as xwininfo lists it: its id, size and place on the screen.
struct XWindow {
    std::string id;
    int width = 0, height = 0, x = 0, y = 0;
};

// The first window of the tree whose line holds `text` (a name, a class), or an empty one.
XWindow FindXWindow(const Desktop& desktop, const std::string& text) {
    const std::string tree = desktop.XTool("xwininfo", "-root -tree");
    static const std::regex line(R"((0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
    size_t at = 0;
    while (at < tree.size()) {
        const size_t end = std::min(tree.find('\n', at), tree.size());
        const std::string row = tree.substr(at, end - at);
        std::smatch m;
        if (row.find(text) != std::string::npos && std::regex_search(row, m, line))
            return {m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])};
        at = end + 1;
    }
    return {};
}

// One property of an X window as xprop prints it ("NAME(TYPE) = value"), or "".
std::string XProperty(const Desktop& desktop, const std::string& id, const std::string& name) {
    std::string out = desktop.XTool("xprop", "-id " + id + " " + name);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.find(" = ") != std::string::npos ? out : "";
}

class DesktopTest : public ToolboxOnDisplay {
protected:
    static void SetUpTestSuite() {
        desktop_ = new Desktop;
        display_ = &desktop_->Display();
    }
    static void TearDownTestSuite() {
        display_ = nullptr;
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override {
        ToolboxOnDisplay::SetUp();
        ASSERT_TRUE(Installed({"openbox", "xdotool", "xprop", "xwininfo", "trayer", "xwd"}));
        ASSERT_TRUE(desktop_->ManagerRuns()) << "openbox did not start";
    }
    void TearDown() override {
        StopTray();
        ToolboxOnDisplay::TearDown();
    }

    // The embedded default with its volumes in this test's folder (a scan's test file is the
    // test's alone), the SATA brand drive's reads slowed to 100 ms each (a scan's read minute
    // costs 3 s on the fast clock), in the user language `language`, with `volumeFaults` on C:
    // (a JSON list's items).
    fs::path Machine(const std::string& language = "0x0409", const std::string& volumeFaults = "") {
        std::string text = ReadText(SourceFolder() / "resources" / "default-machine.json");
        const auto insertAfter = [&text](const std::string& anchor, const std::string& more) {
            const size_t at = text.find(anchor);
            EXPECT_NE(at, std::string::npos) << anchor;
            if (at != std::string::npos) text.insert(at + anchor.size(), more);
        };
        insertAfter("\"bus\": \"SATA\",", R"( "faults": [ { "kind": "delay", "opcode": "0x25", "delayMs": 100 } ],)");
        for (const char* letter : {"C", "D", "E"}) {
            std::string fields = " \"folder\": \"" + (folder_ / "volumes" / letter).string() + "\",";
            if (*letter == 'C' && !volumeFaults.empty()) fields += " \"faults\": [ " + volumeFaults + " ],";
            insertAfter(std::string("{ \"letter\": \"") + letter + "\",", fields);
        }
        const std::string from = "\"userLanguage\": \"0x0409\"";
        const size_t l = text.find(from);
        EXPECT_NE(l, std::string::npos);
        if (l != std::string::npos) text.replace(l, from.size(), "\"userLanguage\": \"" + language + "\"");
        const fs::path copy = folder_ / ("machine-" + language + ".json");
        std::ofstream(copy) << text;
        return copy;
    }

    // Shows tab `tab` (1 to 7) by a click on its button, `caption`. The window's first activation
    // shows the first tab; under a loaded desktop the window manager may take a first click on an
    // inactive window for itself, or move the window after the click was aimed, so the click comes
    // again, aimed anew, until the tab's panel is shown.
    void ShowTab(HWND window, const char* caption, int tab) {
        HWND button = FindWindowExA(window, nullptr, "TAdvGlowButton", caption);
        ASSERT_NE(button, nullptr) << caption;
        const auto panelShown = [&] {
            std::vector<bool> panels;
            for (const Child& c : Children(window))
                if (c.className == "TAdvPanel") panels.push_back(c.visible);
            return static_cast<int>(panels.size()) >= tab && panels[tab - 1];
        };
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            // Where the button is now: the window manager may still have moved the window.
            const RECT r = RectOf(button);
            PointerTo(CentreX(r), CentreY(r));
            desktop_->Xdotool("click 1");
            shown = WaitUntil(panelShown, 5);
        }
        // A machine too busy to show the tab within the attempts' seconds may still show it: the
        // last wait is the hang bound.
        ASSERT_TRUE(shown || WaitUntil(panelShown)) << caption << " is not shown";
        WaitForDrawing(window);
    }

    // The pointer moved to a screen point, and left there a moment.
    void PointerTo(long x, long y) {
        desktop_->Xdotool(PointerMove(x, y));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // A double click where the pointer is: two presses one right after the other, so that a
    // loaded machine, which may pause xdotool or the display server between two events, hardly
    // ever parts them by the double-click time.
    void DoubleClick() { desktop_->Xdotool("click --repeat 2 --delay 0 1"); }

    // The test files a scan left on the machine's volumes.
    std::vector<fs::path> TestFiles() {
        std::vector<fs::path> found;
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(folder_ / "volumes", ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (it->path().filename().string().rfind("Test.tmp", 0) == 0) found.push_back(it->path());
        return found;
    }

    // A real tray on the bottom edge, `height` pixels high; false when it did not come up.
    bool StartTray(int height) {
        test_support::Launch trayer;
        trayer.command = {"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                          "--height", std::to_string(height), "--tint", "0x303030"};
        trayer.environment = {{"DISPLAY", display_->Name()}};
        tray_ = test_support::StartProgram(trayer);
        return WaitUntil([&] { return FindXWindow(*desktop_, "(\"panel\" \"trayer\")").height == height; });
    }
    void StopTray() {
        if (tray_ <= 0) return;
        test_support::EndProgram(tray_, "trayer");
        tray_ = -1;
    }

    static inline Desktop* desktop_ = nullptr;
    pid_t tray_ = -1;
};

// The second press of a double click is no second click: a double click on the scan link starts
// one scan, which goes on (the second press used to cancel it at once); a double click on its
// Cancel during the write test cancels it once and starts nothing new.
TEST_F(DesktopTest, ADoubleClickStartsOneScanAndCancelsItOnce) {
    // The write test is held a few dozen file operations in, while the double click cancels it.
    const PhaseHold write(folder_, "write");
    ToolboxRun run(display_->Name(), Machine("0x0409", write.Fault(kFileOperations, 40)), folder_ / "scan");
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    ASSERT_NO_FATAL_FAILURE(ShowTab(window, "DIAGNOSTIC SCAN", 6));
    const ScanTab tab = FindScanTab(window);
    ASSERT_NE(tab.link, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(tab.link) != FALSE; }));
    const RECT link = RectOf(tab.link);

    write.Arm();
    PointerTo(CentreX(link), CentreY(link));
    DoubleClick();
    ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) == "SCANNING"; })) << TextOf(tab.readResult);
    // The read test runs its minute to the end (3 s on the fast clock) and the write test starts.
    EXPECT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) != "SCANNING"; }));
    EXPECT_EQ(TextOf(tab.readResult), "PASS") << "the double click's second press cancelled the scan";
    ASSERT_TRUE(write.WaitHeld()) << "the write test never reached its hold";
    ASSERT_EQ(TextOf(tab.writeResult), "SCANNING");
    ASSERT_EQ(TextOf(tab.caption), "Cancel");
    ASSERT_TRUE(IsWindowVisible(tab.link));
    DoubleClick();
    // The cancel is taken: the link goes until the write test has stopped.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tab.link); })) << "the cancel was not taken";
    WaitForDrawing(window);
    SavePicture(RectOf(window), "desktop-scan-cancel-double-clicked");
    write.Release();
    EXPECT_TRUE(WaitUntil([&] { return TextOf(tab.writeResult) != "SCANNING"; }));
    EXPECT_EQ(TextOf(tab.writeResult), "User Cancel");
    // Nothing starts after the cancel: the link comes back as the start of a new scan, the read
    // result stays the last scan's and no write test runs.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(tab.link) != FALSE; }));
    WaitForDrawing(window);
    EXPECT_EQ(TextOf(tab.readResult), "PASS") << "a new scan started";
    EXPECT_EQ(TextOf(tab.writeResult), "User Cancel") << "a new write test started";
    SavePicture(RectOf(window), "desktop-scan-cancelled");
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
    EXPECT_TRUE(TestFiles().empty());
}

// Under a real XEmbed tray of three heights (icons of 22, 24 and 38 pixels), the icon's window is
// a square of the tray's icon height (never a pixel wide) and shows the icon scaled to it: its
// blue face fills the square, with the white letter in the middle.
TEST_F(DesktopTest, TheTrayIconIsASquareOfTheTraysHeight) {
    const auto blue = [](const Rgb& p) { return p.b > 150 && p.r < 110 && p.g > 60 && p.g < 170; };
    for (const int height : {24, 26, 40}) {
        SCOPED_TRACE(height);
        ASSERT_TRUE(StartTray(height)) << "trayer did not start";
        {
            ToolboxRun run(display_->Name(), Machine(), folder_ / ("tray-" + std::to_string(height)));
            HWND window = run.WaitForWindow();
            ASSERT_NE(window, nullptr) << run.Output();
            // trayer keeps a pixel's border above and below its icons. The icon's window starts
            // as a square of its own default side and takes the tray's size once trayer has
            // embedded it: the wait is for the square of the tray's size.
            XWindow icon;
            EXPECT_TRUE(WaitUntil([&] {
                icon = FindXWindow(*desktop_, "(\"quillbox-tray\" \"Quillbox\")");
                return icon.height == height - 2 && icon.width == icon.height;
            })) << icon.width << " x " << icon.height;
            const RECT square{icon.x, icon.y, icon.x + icon.width, icon.y + icon.height};
            const int area = icon.width * icon.height;
            int face = 0, letter = 0;
            EXPECT_TRUE(WaitUntil([&] {
                const Shot shot = Screenshot(display_->Name());
                face = CountPixels(shot, square, blue);
                const RECT middle{square.left + icon.width / 4, square.top + icon.height / 4,
                                  square.right - icon.width / 4, square.bottom - icon.height / 4};
                letter = CountPixels(shot, middle, White);
                return face >= area / 3 && letter >= area / 40;
            })) << face << " blue and " << letter << " white pixels in " << area;
            SavePicture(RECT{square.left - 60, square.top - 4, square.right + 2, square.bottom + 2},
                        "desktop-tray-" + std::to_string(height));
            PostMessageA(window, WM_CLOSE, 0, 0);
            EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
        }
        StopTray();
    }
}

// The question of SECURE FORMAT in Russian and in Chinese: its window's title reads back whole
// as UTF-8 (_NET_WM_NAME) and through the ICCCM name (WM_NAME, Latin-1 or compound text, never
// UTF-8 bytes typed as Latin-1), and openbox shows that title on the frame.
TEST_F(DesktopTest, NonLatinTitlesReadBackWhole) {
    for (const char* language : {"0x0419", "0x0804"}) {
        SCOPED_TRACE(language);
        ToolboxRun run(display_->Name(), Machine(language), folder_ / (std::string("title-") + language));
        HWND window = run.WaitForWindow();
        ASSERT_NE(window, nullptr) << run.Output();
        ASSERT_NO_FATAL_FAILURE(ShowTab(window, "SECURE FORMAT", 2));
        // The tab's link: the first of the tabs' link areas (labels of 160 x 36 without text).
        HWND link = nullptr;
        for (const Child& c : Children(window))
            if (link == nullptr && c.className == "TLabel" && c.text.empty() && Width(c.rect) == 160 &&
                Height(c.rect) == 36)
                link = c.handle;
        ASSERT_NE(link, nullptr);
        ClickOn(link);
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (dialog = DialogOnScreen()) != nullptr; })) << run.Output();
        const std::string title = TextOf(dialog);
        ASSERT_TRUE(std::any_of(title.begin(), title.end(), [](char c) { return (c & 0x80) != 0; })) << title;

        XWindow frame;
        std::string utf8, icccm, shown;
        EXPECT_TRUE(WaitUntil([&] {
            for (const std::string& id : [&] {
                     std::vector<std::string> ids;
                     std::string list = desktop_->Xdotool("search --onlyvisible --class FLTK");
                     for (size_t at = 0; at < list.size();) {
                         const size_t end = std::min(list.find('\n', at), list.size());
                         char hex[32];
                         std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(list.substr(at, end - at)));
                         if (end > at) ids.push_back(hex);
                         at = end + 1;
                     }
                     return ids;
                 }()) {
                utf8 = XProperty(*desktop_, id, "_NET_WM_NAME");
                if (utf8 != "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"") continue;
                icccm = XProperty(*desktop_, id, "WM_NAME");
                shown = XProperty(*desktop_, id, "_NET_WM_VISIBLE_NAME");
                return shown.find(title) != std::string::npos;
            }
            return false;
        }, 10)) << utf8;
        EXPECT_EQ(icccm, "WM_NAME(COMPOUND_TEXT) = \"" + title + "\"");
        EXPECT_EQ(shown, "_NET_WM_VISIBLE_NAME(UTF8_STRING) = \"" + title + "\"");
        WaitForDrawing(dialog);
        const RECT r = RectOf(dialog);
        SavePicture(RECT{r.left - 4, r.top - 30, r.right + 4, r.bottom + 4}, std::string("desktop-title-") + language);

        if (HWND no = ChildWithText(dialog, "No")) SendMessageA(no, BM_CLICK, 0, 0);
        WaitUntil([] { return DialogOnScreen() == nullptr; });
        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
    }
}

// The minimize link lights under the pointer and goes dark when the pointer leaves the window;
// and when its click takes the window into the tray under the pointer, it is dark when the
// window comes back (it used to stay lit: the pointer had left, but the window never heard).
TEST_F(DesktopTest, ALinkThePointerLeftIsDark) {
    ASSERT_TRUE(StartTray(26)) << "trayer did not start";
    ToolboxRun run(display_->Name(), Machine(), folder_ / "hover");
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    // The minimize link's click area (a label) and its lit picture (the second of the two
    // pictures under it), found by their place in the window once the window manager has
    // placed it (the window's place and its children's are read together).
    RECT frame{};
    HWND link = nullptr, lit = nullptr;
    const bool found = WaitUntil([&] {
        frame = RectOf(window);
        link = lit = nullptr;
        int pictures = 0;
        for (const Child& c : Children(window)) {
            if (Width(c.rect) != 20 || Height(c.rect) != 20 || c.rect.left - frame.left != 486) continue;
            if (c.className == "TLabel") link = c.handle;
            if (c.className == "TImage" && ++pictures == 2) lit = c.handle;
        }
        return link != nullptr && lit != nullptr && RectOf(window).left == frame.left;
    });
    ASSERT_TRUE(found) << "no minimize link 486 pixels into the window";
    const RECT r = RectOf(link);
    ASSERT_TRUE(WaitUntil([&] { return FindXWindow(*desktop_, "quillbox-tray").width > 1; }));

    PointerTo(CentreX(r), CentreY(r));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(lit) != FALSE; })) << "the link does not light";
    PointerTo(frame.left - 40, frame.top - 40);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(lit) == FALSE; })) << "lit after the pointer left";

    PointerTo(CentreX(r), CentreY(r));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(lit) != FALSE; }));
    desktop_->Xdotool("click 1");
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); })) << "not in the tray";
    PointerTo(frame.left - 40, frame.top - 40);
    // Back from the tray by a second start, the pointer away from the window.
    {
        ToolboxRun second(display_->Name(), Machine(), folder_ / "hover-second");
        EXPECT_EQ(second.WaitForExit(20), 0) << second.Output();
    }
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window) != FALSE; })) << "not back from the tray";
    WaitForDrawing(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(IsWindowVisible(lit)) << "the link kept its hover look";
    SavePicture(RECT{frame.right - 80, frame.top, frame.right, frame.top + 40}, "desktop-hover-after-tray");
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

}  // namespace
