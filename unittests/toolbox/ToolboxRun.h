// The real Orventa run from a test on an X display: a copy of the program in a folder of the
// test, with a companion beside it that only records its start, on the embedded default machine
// or a description, and the helpers the end-to-end tests share to act on its windows.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32/win32.h"
#include "unittests/support/ProgramOnDisplay.h"
#include "unittests/support/RealTime.h"
#include "unittests/support/ScopedVariable.h"
#include "unittests/support/TempFolder.h"
#include "unittests/support/Xvfb.h"

namespace toolboxtest {

inline std::filesystem::path BuiltProgram() {
    return testsupport::SelfFolder().parent_path() / "toolbox" / "Orventa";
}

inline std::filesystem::path SourceFolder() {
    if (const char* source = std::getenv("QUILLBOX_SOURCE_DIR"); source != nullptr && *source != '\0')
        return std::filesystem::path(source);
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The clock of a program started by a test: the host's, this many times faster, so that the
// program's timers, waits and drive delays cost a fraction of their time (a scan's minute of
// reading takes 3 s).
constexpr const char* kFastClock = "fast:20";

// One run of Orventa from `folder`/bin, on the test display and in the runtime folder of this
// process, on the fast clock; `environment` adds to (or, with an empty value, removes from) what
// the run gets.
class ToolboxRun {
public:
    ToolboxRun(const std::string& display, const std::filesystem::path& machine, const std::filesystem::path& folder,
               const std::map<std::string, std::string>& environment = {})
        : folder_(folder),
          run_(Prepare(folder), Environment(display, machine, folder, environment), folder / "output.txt") {}

    HWND WaitForWindow() { return run_.WaitForWindow("TfrmMainForm", "Quillbox"); }
    // Waits for the program's end; -1 when it has not ended in `seconds` (a bound that only turns
    // a program that does not end into a failure).
    int WaitForExit(int seconds = 60) { return run_.WaitForExit(seconds); }
    bool Ended() { return run_.Ended(); }
    std::string Output() const { return run_.Output(); }
    void Signal(int number) { run_.Signal(number); }
    // The folder holding the program (and, beside it, its "download" and "Log" folders).
    std::filesystem::path ProgramFolder() const { return folder_ / "bin"; }
    // How often the companion was started.
    int CompanionStarts() const {
        const std::string text = ReadText(folder_ / "companion.txt");
        int n = 0;
        for (size_t at = 0; (at = text.find("started", at)) != std::string::npos; ++at) ++n;
        return n;
    }

private:
    static std::filesystem::path Prepare(const std::filesystem::path& folder) {
        namespace fs = std::filesystem;
        fs::create_directories(folder / "bin");
        const fs::path program = folder / "bin" / "Orventa";
        if (!fs::exists(program)) fs::copy_file(BuiltProgram(), program);
        const fs::path companion = folder / "bin" / "Quillbox_check";
        std::ofstream(companion) << "#!/bin/sh\necho started >> '" << (folder / "companion.txt").string() << "'\n";
        fs::permissions(companion, fs::perms::owner_all);
        return program;
    }
    static std::map<std::string, std::string> Environment(const std::string& display,
                                                          const std::filesystem::path& machine,
                                                          const std::filesystem::path& folder,
                                                          const std::map<std::string, std::string>& more) {
        std::map<std::string, std::string> environment = {{"DISPLAY", display},
                                                          {"QUILLBOX_HEADLESS", ""},
                                                          {"QUILLBOX_MACHINE", machine.string()},
                                                          {"QUILLBOX_CLOCK", kFastClock},
                                                          {"XDG_STATE_HOME", (folder / "state").string()}};
        for (const auto& [name, value] : more) environment[name] = value;
        return environment;
    }

    std::filesystem::path folder_;
    testsupport::ProgramOnDisplay run_;
};

// A control's text and its place on the screen, as the window search reads them.
inline std::string TextOf(HWND control) {
    char text[512] = {};
    GetWindowTextA(control, text, sizeof text);
    return text;
}
inline RECT RectOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    return r;
}

// The program's shown task dialog, or null.
inline HWND DialogOnScreen() {
    HWND dialog = FindWindowA("TAdvTaskDialogForm", nullptr);
    return dialog != nullptr && IsWindowVisible(dialog) ? dialog : nullptr;
}

// Whether a visible child of `window` shows `text`, and the first such child.
inline HWND ChildWithText(HWND window, const std::string& text) {
    for (const testsupport::Child& c : testsupport::Children(window))
        if (c.visible && c.text == text) return c.handle;
    return nullptr;
}
inline bool Shows(HWND window, const std::string& text) { return ChildWithText(window, text) != nullptr; }

// A click on a child window as the mouse gives it.
inline void ClickOn(HWND control) {
    const LPARAM point = static_cast<LPARAM>((5 << 16) | 5);
    SendMessageA(control, CM_MOUSEENTER, 0, 0);
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageA(control, WM_LBUTTONUP, 0, point);
}

// Waits until the program has drawn what the messages sent to it so far changed: each round of
// its message loop ends by drawing, and a message sent now is answered a round later.
inline void WaitForDrawing(HWND window) {
    SendMessageA(window, WM_NULL, 0, 0);
    SendMessageA(window, WM_NULL, 0, 0);
}

// Waits until `done` holds; false after `seconds` (longer in the sanitizer builds). The default
// is a hang bound: a program drawing on a loaded machine under ThreadSanitizer may take tens of
// seconds to show what a quiet one shows at once, and a wait that holds returns at once.
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 60) {
    for (auto until = std::chrono::steady_clock::now() + test_support::RealTimeBound(seconds);
         std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// A test of runs on the display (the environment's, else one Xvfb for the suite): each test has
// its own folder and runtime folder, removed afterwards.
class ToolboxOnDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new testsupport::TestDisplay; }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(display_->Name().empty()) << "no X display and Xvfb did not start";
        ASSERT_TRUE(std::filesystem::exists(BuiltProgram())) << BuiltProgram();
        std::string folderTemplate = (test_support::TempRoot() / "qbx-toolbox-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr);
        folder_ = folderTemplate;
        runtime_.emplace("QUILLBOX_RUNTIME_DIR", folder_.string());
    }
    void TearDown() override {
        runtime_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The embedded default with another user language and, when `updateHost` names an address,
    // the maker's host mapped to it.
    std::filesystem::path DefaultWithLanguage(const std::string& language, const std::string& updateHost = "") {
        std::string text = ReadText(SourceFolder() / "resources" / "default-machine.json");
        const auto replace = [&text](const std::string& from, const std::string& to) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        };
        replace("\"userLanguage\": \"0x0409\"", "\"userLanguage\": \"" + language + "\"");
        if (!updateHost.empty())
            replace("\"online\": true,",
                    "\"online\": true, \"network\": {\"hosts\": {\"www.korvane.example\": \"" + updateHost + "\"}},");
        const std::filesystem::path copy = folder_ / ("machine-" + language + ".json");
        std::ofstream(copy) << text;
        return copy;
    }

    // A picture of the screen under toolbox-screenshots/ beside the test program: the rectangle
    // `r` (its part on the screen), or without one everything drawn on the screen.
    void SavePicture(const RECT& r, const std::string& name) {
        const testsupport::Shot shot = testsupport::Screenshot(display_->Name());
        const LONG height = static_cast<LONG>(shot.size()), width = shot.empty() ? 0 : static_cast<LONG>(shot[0].size());
        const RECT onScreen{std::max<LONG>(0, r.left), std::max<LONG>(0, r.top), std::min(width, r.right),
                            std::min(height, r.bottom)};
        SavePicture(shot, onScreen, name);
    }
    void SavePicture(const std::string& name) {
        const testsupport::Shot shot = testsupport::Screenshot(display_->Name());
        SavePicture(shot, testsupport::DrawnPart(shot), name);
    }
    // The rectangle `r` of a screenshot already taken, as that picture: what a test has looked at.
    void SavePicture(const testsupport::Shot& shot, const RECT& r, const std::string& name) {
        const std::filesystem::path pictures = testsupport::SelfFolder() / "toolbox-screenshots";
        std::filesystem::create_directories(pictures);
        testsupport::SavePng(pictures / (name + ".png"), shot, r);
    }

    static inline testsupport::TestDisplay* display_ = nullptr;
    std::filesystem::path folder_;
    std::optional<test_support::ScopedVariable> runtime_;
};

}  // namespace toolboxtest
