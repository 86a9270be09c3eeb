// Modal dialogs on a real display under a window manager (openbox on a virtual display of this
// suite), with real X input (xdotool): while each modal dialog is open (the secure-format
// confirmation, the frozen-drive question, the update offer, the low-health warning, an
// information dialog) a click on every tab and link of the main window does nothing, the dialog
// stays above the window and keeps the focus; after the window was iconified, a second start
// brings it back with the dialog in front.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "unittests/support/Desktop.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/Process.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using namespace toolboxtest;

// The click area of a tab's link: the first label of 160 x 36 without text after the caption
// `caption` (the link areas of the tabs lie on one another; each follows its caption).
HWND LinkOver(HWND window, const std::string& caption) {
    bool afterCaption = false;
    for (const Child& c : Children(window)) {
        if (c.className != "TLabel") continue;
        if (c.text == caption) afterCaption = true;
        if (afterCaption && c.text.empty() && Width(c.rect) == 160 && Height(c.rect) == 36) return c.handle;
    }
    return nullptr;
}

bool Inside(const RECT& r, long x, long y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Which tab panels are shown.
std::vector<bool> PanelsShown(HWND window) {
    std::vector<bool> shown;
    for (const Child& c : Children(window))
        if (c.className == "TAdvPanel") shown.push_back(c.visible);
    return shown;
}

class ModalOnDisplay : public ToolboxOnDisplay {
protected:
    // A virtual display of this suite's own (never the environment's), managed by openbox.
    static void SetUpTestSuite() {
        const char* environment = std::getenv("DISPLAY");
        const std::string saved = environment != nullptr ? environment : "";
        ::unsetenv("DISPLAY");
        display_ = new TestDisplay;
        if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
        if (display_->Name().empty()) return;
        manager_ = Desktop::StartManager(display_->Name());
        WaitUntil(ManagerRuns);
    }
    static void TearDownTestSuite() {
        test_support::EndProgram(manager_, "openbox on " + display_->Name());
        manager_ = -1;
        delete display_;
        display_ = nullptr;
    }
    static bool ManagerRuns() {
        return Capture("xprop -display " + display_->Name() + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                   .find("window id") != std::string::npos;
    }
    std::string Xdotool(const std::string& arguments) {
        return Capture("DISPLAY=" + display_->Name() + " xdotool " + arguments + " 2>/dev/null");
    }
    std::string ActiveWindowName() {
        std::string name = Xdotool("getactivewindow getwindowname");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        return name;
    }

    // With a modal dialog open over `window`: real clicks on every tab and link of the window
    // (every visible button and label outside the dialog) change nothing, and the dialog stays
    // above the window with the focus. Then the window iconified and a second start: the window
    // and the dialog come back, the dialog in front.
    void ExpectModal(ToolboxRun& run, HWND window, const std::string& name) {
        SCOPED_TRACE(name);
        if (!Installed({"openbox", "xprop", "xdotool"})) return;
        ASSERT_TRUE(ManagerRuns()) << "no window manager";
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (dialog = DialogOnScreen()) != nullptr; })) << run.Output();
        const std::string title = [&] {
            char text[256] = {};
            GetWindowTextA(dialog, text, sizeof text);
            return std::string(text);
        }();
        // The window manager has placed the dialog and given it the focus, and the program has
        // drawn it.
        EXPECT_TRUE(WaitUntil([&] { return ActiveWindowName() == title; })) << "the dialog has not the focus";
        WaitForDrawing(window);
        const RECT dialogRect = RectOf(dialog);
        const std::vector<bool> panels = PanelsShown(window);
        const Shot before = Screenshot(display_->Name());
        SavePicture(before, dialogRect, "modal-" + name);

        // One run of xdotool clicks them all, in order, each where the pointer has arrived; a
        // point two controls share, once.
        std::string clicks;
        std::set<std::pair<long, long>> points;
        int count = 0;
        for (const Child& c : Children(window)) {
            if (!c.visible || (c.className != "TAdvGlowButton" && c.className != "TLabel")) continue;
            const long x = (c.rect.left + c.rect.right) / 2, y = (c.rect.top + c.rect.bottom) / 2;
            if (Inside(dialogRect, x, y) || Width(c.rect) <= 0 || !points.insert({x, y}).second) continue;
            clicks += " " + PointerMove(x, y) + " click 1";
            ++count;
        }
        ASSERT_GT(count, 8) << "the tabs and links were not all reached";
        Xdotool(clicks);
        // The clicks reached the program's connection before xdotool ended; two rounds of its
        // loop later it has read and handled them, and drawn what they changed.
        WaitForDrawing(window);

        EXPECT_EQ(DialogOnScreen(), dialog) << "the dialog went";
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(PanelsShown(window), panels) << "a click changed the tab";
        EXPECT_EQ(ActiveWindowName(), title) << "a click took the focus from the dialog";
        // The dialog is still drawn where it was: nothing was raised over it.
        const Shot after = Screenshot(display_->Name());
        int differ = 0, total = 0;
        for (long y = dialogRect.top; y < dialogRect.bottom && y < static_cast<long>(after.size()); ++y)
            for (long x = dialogRect.left; x < dialogRect.right && x < static_cast<long>(after[y].size()); ++x) {
                ++total;
                const Rgb a = before[y][x], b = after[y][x];
                differ += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_GT(total, 0);
        EXPECT_LT(differ, total / 50) << "the dialog was covered";

        // Iconified (xdotool waits until it is), then a second start: the window back with the
        // dialog in front, focused.
        Xdotool("search --name '^QuillBox$' windowminimize --sync");
        {
            ToolboxRun second(display_->Name(), fs::path(), folder_ / "second");
            EXPECT_EQ(second.WaitForExit(20), 0) << second.Output();
        }
        EXPECT_TRUE(WaitUntil([&] { return ActiveWindowName() == title; })) << "the dialog is not in front";
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(DialogOnScreen(), dialog);
        WaitForDrawing(window);
        SavePicture("modal-" + name + "-after-second-start");
    }

    // Answers the open dialog with the button of that caption and lets the program end,
    // answering so any dialog that opens meanwhile.
    void AnswerAndClose(ToolboxRun& run, HWND window, const std::string& button) {
        const auto answer = [&] {
            if (HWND dialog = DialogOnScreen())
                if (HWND b = ChildWithText(dialog, button)) SendMessageA(b, BM_CLICK, 0, 0);
        };
        answer();
        WaitUntil([] { return DialogOnScreen() == nullptr; });
        PostMessageA(window, WM_CLOSE, 0, 0);
        WaitUntil([&] {
            answer();
            return run.Ended();
        });
        EXPECT_EQ(run.WaitForExit(5), 0) << run.Output();
    }

    static inline pid_t manager_ = -1;
};

std::string T(int n) { return LoadStr(30000 + n).str(); }

fs::path Machine(const char* name) { return SourceFolder() / "unittests" / "machines" / name; }

// The confirmation in English, German and Japanese; the frozen question in English.
struct Question {
    const char* name;
    const char* language;
    int base;
    bool frozen;
};

// Its name in test listings (the same in every build).
void PrintTo(const Question& p, std::ostream* out) { *out << p.name; }

class SecureQuestion : public ModalOnDisplay, public ::testing::WithParamInterface<Question> {};

TEST_P(SecureQuestion, HoldsTheWindow) {
    const Question& r = GetParam();
    const std::string name = r.frozen ? "frozen-question" : std::string("secure-confirmation-") + r.language;
    ToolboxRun run(display_->Name(), r.frozen ? Machine("frozen-drive.json") : DefaultWithLanguage(r.language),
                   folder_ / name);
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    HWND tab = ChildWithText(window, "SECURE FORMAT");
    ASSERT_NE(tab, nullptr);
    SendMessageA(tab, BM_CLICK, 0, 0);
    const auto t = [&](int n) { return LoadStr(r.base + n).str(); };
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, t(13)); })) << name;
    WaitForDrawing(window);
    HWND link = LinkOver(window, t(14));
    ASSERT_NE(link, nullptr);
    ClickOn(link);
    ExpectModal(run, window, name);
    AnswerAndClose(run, window, r.frozen ? t(51) : "No");
}

INSTANTIATE_TEST_SUITE_P(ModalOnDisplay, SecureQuestion,
                         ::testing::Values(Question{"English", "0x0409", 30000, false},
                                           Question{"German", "0x0407", 38000, false},
                                           Question{"Japanese", "0x0411", 33000, false},
                                           Question{"Frozen", "0x0409", 30000, true}),
                         [](const ::testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });

// The update offer (an update server that offers a newer version) and, without a server, the
// information dialog.
class UpdateDialog : public ModalOnDisplay, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdateDialog, HoldsTheWindow) {
    const bool server = GetParam();
    HttpServer http;
    http.SetUpdateReply("DownLoadURL=http://www.korvane.example/files/1.0.9.rar<br/>Version=1.0.9<br/>");
    ToolboxRun run(display_->Name(), server ? DefaultWithLanguage("0x0409", http.Address()) : fs::path(),
                   folder_ / (server ? "offer" : "info"));
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    HWND tab = ChildWithText(window, "FW     UPDATE");
    ASSERT_NE(tab, nullptr);
    SendMessageA(tab, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return LinkOver(window, T(19)) != nullptr; }));
    ClickOn(LinkOver(window, T(19)));
    ASSERT_TRUE(WaitUntil([&] { return DialogOnScreen() != nullptr && Shows(DialogOnScreen(), T(server ? 43 : 45)); }))
        << run.Output() << [&] {
               std::string texts;
               if (HWND d = DialogOnScreen())
                   for (const Child& c : Children(d)) texts += "[" + c.text + "]";
               return texts;
           }();
    ExpectModal(run, window, server ? "update-offer" : "information");
    AnswerAndClose(run, window, server ? "No" : "OK");
}

INSTANTIATE_TEST_SUITE_P(ModalOnDisplay, UpdateDialog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TheUpdateOffer" : "AnInformationDialog");
                         });

// The warning of the start-up's refresh comes before the window; the one of the refresh timer
// (every 600 000 ms, 3 s on this run's clock) over it.
TEST_F(ModalOnDisplay, TheLowHealthWarning) {
    ToolboxRun run(display_->Name(), Machine("window-brand-reserved.json"), folder_ / "health",
                   {{"QUILLBOX_CLOCK", "fast:200"}});
    ASSERT_TRUE(WaitUntil([&] { return DialogOnScreen() != nullptr && Shows(DialogOnScreen(), T(12)); }))
        << run.Output();
    SendMessageA(ChildWithText(DialogOnScreen(), "OK"), BM_CLICK, 0, 0);
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    ASSERT_TRUE(WaitUntil([&] { return DialogOnScreen() != nullptr && Shows(DialogOnScreen(), T(12)); }))
        << run.Output();
    ExpectModal(run, window, "low-health");
    AnswerAndClose(run, window, "OK");
}

}  // namespace
