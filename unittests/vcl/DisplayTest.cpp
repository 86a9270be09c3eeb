// The FLTK display end to end: a real program of the class library (vcl_display_probe, beside
// this test program) shows its form on an X display (the environment's, else an Xvfb this test
// starts); this process finds the window through the Win32 window functions, reads its
// controls' texts, checks in a screenshot that the greeting label's pixels are drawn where the
// label is, clicks the "Close" button from here and sees the program end with status 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/win32.h"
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

    // A runtime folder of this test alone, shared with the probe through the environment.
    char folderTemplate[] = "/tmp/qbx-display-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    ::setenv("QUILLBOX_RUNTIME_DIR", folder.c_str(), 1);
    const std::string output = folder + "/probe.out";

    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::unsetenv("QUILLBOX_HEADLESS");
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    struct Reaper {
        pid_t pid;
        bool done = false;
        ~Reaper() {
            if (!done) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};

    // The window appears in the registry (the title compares ignoring case) as soon as the
    // form is being made; it is shown once Run starts.
    HWND window = nullptr;
    for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
        window = FindWindowA("TProbeForm", "QUILLBOX PROBE");
        if (window != nullptr && IsWindowVisible(window)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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
        ASSERT_FALSE(shot.empty()) << "no screenshot (xwd and ImageMagick's convert are needed)";
        inside = CountPixels(shot, label, Aqua);
        outside = CountPixels(shot, RECT{frame.left + 10, frame.bottom - 40, frame.left + 200, frame.bottom - 10}, Aqua);
        if (inside < 20) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GE(inside, 20);
    EXPECT_EQ(outside, 0);

    // The click from this process runs the button's OnClick in the probe: the main form closes
    // and the program ends.
    SendMessageA(close, BM_CLICK, 0, 0);
    int status = -1;
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            reaper.done = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(reaper.done) << "the probe did not end after the click";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(Capture("cat " + output).find("probe closed"), std::string::npos);
    EXPECT_EQ(FindWindowA("TProbeForm", nullptr), nullptr);
    fs::remove_all(folder);
    ::unsetenv("QUILLBOX_RUNTIME_DIR");
}

}  // namespace
