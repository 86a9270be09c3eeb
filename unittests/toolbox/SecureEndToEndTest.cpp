// The SECURE FORMAT tab of the real Orventa on an X display (the environment's, else an Xvfb
// started here), in English, German and Japanese: a frozen drive's question, cancelled; then the
// link asks for confirmation, the erase runs with the combo showing its notice and the links
// hidden, and its outcome is reported. A picture of each step (the frozen question, before, the
// question, during, the outcome, after) goes under toolbox-screenshots/ beside this test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"
#include "unittests/toolbox/PhaseHold.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using namespace toolboxtest;

// The SECURE FORMAT link: the click area of 160 x 36 over the caption `caption`.
HWND FormatLink(HWND window, const std::string& caption) {
    const std::vector<Child> children = Children(window);
    for (const Child& label : children) {
        if (label.className != "TLabel" || label.text != caption) continue;
        for (const Child& c : children)
            if (c.className == "TLabel" && Width(c.rect) == 160 && Height(c.rect) == 36 &&
                c.rect.left <= label.rect.left && c.rect.top <= label.rect.top && c.rect.right >= label.rect.right &&
                c.rect.bottom >= label.rect.bottom)
                return c.handle;
    }
    return nullptr;
}

std::string ComboText(HWND window) {
    for (const Child& c : Children(window))
        if (c.className == "TComboBox") return c.text;
    return "?";
}

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The drive's SECURITY ERASE UNIT.
constexpr const char* kEraseUnit = "\"opcode\": \"0xF4\"";

class SecureFormatEndToEnd : public ToolboxOnDisplay {
protected:
    // The machine of the erase with the user language `language`; with `frozen` its drive's
    // security state is frozen, else `erase` holds its ERASE UNIT, so that the test sees the
    // erase run for as long as it looks.
    fs::path MachineIn(const std::string& language, bool frozen = false, const PhaseHold* erase = nullptr) {
        std::string text = ReadText(SourceFolder() / "unittests" / "machines" / "window-secure-format.json");
        auto replace = [&text](const std::string& from, const std::string& to) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        };
        replace("\"userLanguage\": \"0x0409\"", "\"userLanguage\": \"" + language + "\"");
        if (frozen) replace("\"eraseSeconds\": 4", "\"frozen\": true");
        if (erase != nullptr)
            replace("\"bus\": \"SATA\",", "\"bus\": \"SATA\", \"faults\": [ " + erase->Fault(kEraseUnit) + " ],");
        const fs::path copy = folder_ / ("machine-" + language + (frozen ? "-frozen" : "") + ".json");
        std::ofstream(copy) << text;
        return copy;
    }
    // Shows the SECURE FORMAT tab (its text 13 in `info`); its link, or null.
    HWND ShowTab(HWND window, const std::string& info, const std::string& caption) {
        HWND tab = ChildWithText(window, "SECURE FORMAT");
        if (tab == nullptr) return nullptr;
        SendMessageA(tab, BM_CLICK, 0, 0);
        if (!WaitUntil([&] { return Shows(window, info); })) return nullptr;
        WaitForDrawing(window);
        return FormatLink(window, caption);
    }
};

// A language of the tab: its name in the test's name, its user language and its text block.
struct SecureLanguage {
    const char* name;
    const char* language;
    int base;
};

// Its name in test listings (the same in every build).
void PrintTo(const SecureLanguage& p, std::ostream* out) { *out << p.name; }

class SecureFormatInLanguage : public SecureFormatEndToEnd, public ::testing::WithParamInterface<SecureLanguage> {};

// A frozen drive: the question to re-plug it; Cancel leaves the tab as it was.
TEST_P(SecureFormatInLanguage, TheFrozenQuestion) {
    const SecureLanguage& l = GetParam();
    const std::string tag = std::string("secure-") + l.language + "-";
    auto text = [&l](int n) { return LoadStr(l.base + n).str(); };
    RECT frame{}, box{};
    ToolboxRun frozen(display_->Name(), MachineIn(l.language, true), folder_ / (tag + "frozen"));
    HWND window = frozen.WaitForWindow();
    ASSERT_NE(window, nullptr) << frozen.Output();
    GetWindowRect(window, &frame);
    HWND link = ShowTab(window, text(13), text(14));
    ASSERT_NE(link, nullptr);
    ClickOn(link);
    ASSERT_TRUE(WaitUntil([] { return DialogOnScreen() != nullptr; })) << frozen.Output();
    HWND dialog = DialogOnScreen();
    EXPECT_TRUE(WaitUntil([&] { return Shows(dialog, text(42)); }));
    GetWindowRect(dialog, &box);
    WaitForDrawing(window);
    SavePicture(Union(frame, box), tag + "0-frozen-question");
    HWND cancel = ChildWithText(dialog, text(51));
    ASSERT_NE(cancel, nullptr);
    SendMessageA(cancel, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return DialogOnScreen() == nullptr; }));
    EXPECT_TRUE(IsWindowVisible(link));
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(frozen.WaitForExit(), 0) << frozen.Output();
}

// The erase: before, the question, during (held at its ERASE UNIT), the outcome, after.
TEST_P(SecureFormatInLanguage, TheTabBeforeTheQuestionDuringAndAfter) {
    const SecureLanguage& l = GetParam();
    const std::string tag = std::string("secure-") + l.language + "-";
    auto text = [&l](int n) { return LoadStr(l.base + n).str(); };
    RECT frame{}, box{};
    const PhaseHold erase(folder_, "erase");
    erase.Arm();
    ToolboxRun run(display_->Name(), MachineIn(l.language, false, &erase), folder_ / (tag + "erase"));
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    GetWindowRect(window, &frame);
    const std::string item = ComboText(window);
    EXPECT_NE(item.find("[D:]"), std::string::npos) << item;

    // Before: the tab with its text and its link.
    HWND link = ShowTab(window, text(13), text(14));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(IsWindowVisible(link));
    SavePicture(frame, tag + "1-before");

    // The question.
    ClickOn(link);
    ASSERT_TRUE(WaitUntil([] { return DialogOnScreen() != nullptr; })) << run.Output();
    HWND dialog = DialogOnScreen();
    EXPECT_TRUE(WaitUntil([&] { return Shows(dialog, text(15)); }));
    GetWindowRect(dialog, &box);
    WaitForDrawing(window);
    SavePicture(Union(frame, box), tag + "2-question");
    HWND yes = ChildWithText(dialog, "Yes");
    ASSERT_NE(yes, nullptr);
    SendMessageA(yes, BM_CLICK, 0, 0);

    // During: the combo empty with its notice, the links hidden.
    ASSERT_TRUE(erase.WaitHeld()) << "the erase never began";
    EXPECT_TRUE(WaitUntil([&] { return DialogOnScreen() == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(link) && ComboText(window).empty(); }));
    WaitForDrawing(window);
    SavePicture(frame, tag + "3-during");
    erase.Release();

    // The outcome, then the tab as it was.
    ASSERT_TRUE(WaitUntil([] { return DialogOnScreen() != nullptr; })) << run.Output();
    dialog = DialogOnScreen();
    EXPECT_TRUE(WaitUntil([&] { return Shows(dialog, text(16)); }));
    GetWindowRect(dialog, &box);
    WaitForDrawing(window);
    SavePicture(Union(frame, box), tag + "4-outcome");
    HWND ok = ChildWithText(dialog, "OK");
    ASSERT_NE(ok, nullptr);
    SendMessageA(ok, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return DialogOnScreen() == nullptr && IsWindowVisible(link); }));
    EXPECT_EQ(ComboText(window), item);
    WaitForDrawing(window);
    SavePicture(frame, tag + "5-after");

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

INSTANTIATE_TEST_SUITE_P(SecureFormatEndToEnd, SecureFormatInLanguage,
                         ::testing::Values(SecureLanguage{"English", "0x0409", 30000}, SecureLanguage{"German", "0x0407", 38000},
                                           SecureLanguage{"Japanese", "0x0411", 33000}),
                         [](const ::testing::TestParamInfo<SecureLanguage>& info) { return std::string(info.param.name); });

// The window manager's close during the erase is held: the window stays until the erase has
// ended and its outcome has been answered; then the program ends with 0.
TEST_F(SecureFormatEndToEnd, AWindowManagerCloseWaitsForTheErase) {
    auto text = [](int n) { return LoadStr(30000 + n).str(); };
    const PhaseHold erase(folder_, "erase");
    erase.Arm();
    ToolboxRun run(display_->Name(), MachineIn("0x0409", false, &erase), folder_ / "close");
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    HWND link = ShowTab(window, text(13), text(14));
    ASSERT_NE(link, nullptr);
    ClickOn(link);
    ASSERT_TRUE(WaitUntil([] { return DialogOnScreen() != nullptr; })) << run.Output();
    HWND yes = ChildWithText(DialogOnScreen(), "Yes");
    ASSERT_NE(yes, nullptr);
    SendMessageA(yes, BM_CLICK, 0, 0);
    ASSERT_TRUE(erase.WaitHeld()) << "the erase never began";
    ASSERT_TRUE(WaitUntil([&] { return DialogOnScreen() == nullptr && !IsWindowVisible(link); }));

    // The close request reaches the program while the erase stands still; two rounds of its
    // loop later it has been taken (and held).
    PostMessageA(window, WM_CLOSE, 0, 0);
    WaitForDrawing(window);
    EXPECT_FALSE(run.Ended()) << "closed while the erase ran";
    EXPECT_TRUE(IsWindowVisible(window));
    erase.Release();
    ASSERT_TRUE(WaitUntil([] { return DialogOnScreen() != nullptr; })) << run.Output();
    EXPECT_FALSE(run.Ended()) << "closed before the outcome was answered";
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(Shows(DialogOnScreen(), text(16)));
    HWND ok = ChildWithText(DialogOnScreen(), "OK");
    ASSERT_NE(ok, nullptr);
    SendMessageA(ok, BM_CLICK, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

}  // namespace
