// Support for the tests that run a real program on an X display and look at its windows from
// this process: the display (the environment's, or an Xvfb started here), screenshots read as
// pixels, and the child windows of a window found through the Win32 window functions.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32.h"

namespace testsupport {

// The folder of the running test program.
std::filesystem::path SelfFolder();

// True when every one of the outside programs `tools` is on PATH. Each one missing fails the
// running test with one line naming it and the package that scripts/deps.sh installs it with
// ("xprop is not installed (package x11-utils, installed by scripts/deps.sh)"), once per test.
bool Installed(std::initializer_list<std::string_view> tools);

// Runs a command line through the shell and returns its standard output. The programs it names
// (the first word of each stage of a pipeline) must be installed: a missing one fails the test
// as Installed() does, and the command is not run. A command that has not ended within the bound
// for `seconds` (RealTimeBound) fails the test with one line naming it, and its processes are
// killed (test_support::CaptureBounded).
std::string Capture(const std::string& command, double seconds = 30);

// The size of the screen of the virtual displays started here.
constexpr long kScreenWidth = 1280, kScreenHeight = 800;

// An X display for the tests: the environment's, or a virtual one started (and ended) here.
// Name() is empty when there is none and Xvfb did not start; an Xvfb that stops before it
// accepts connections, or gives no display number within its bound, fails the test with one line
// saying so (and is killed). Its end is bounded too.
class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    pid_t server_ = -1;
};

struct Rgb {
    int r, g, b;
};
using Shot = std::vector<std::vector<Rgb>>;

// The whole screen as rows of pixels (xwd's picture); empty when xwd is missing or the picture
// cannot be read.
Shot Screenshot(const std::string& display);

// Writes the rectangle `r` of a screenshot to `file` as a PNG picture (what lies outside the
// screen black); false, with the reason as a test failure, when it could not be written.
bool SavePng(const std::filesystem::path& file, const Shot& shot, const RECT& r);
// The smallest rectangle that holds every pixel unlike the screen's top-left one: what is drawn
// on a plain backdrop (a 1 x 1 rectangle at the corner when nothing is).
RECT DrawnPart(const Shot& shot);

// Pixels of a screen rectangle that pass a test.
template <class Test>
int CountPixels(const Shot& shot, const RECT& r, Test test) {
    int count = 0;
    for (long y = std::max(0L, static_cast<long>(r.top)); y < std::min<long>(r.bottom, static_cast<long>(shot.size()));
         ++y)
        for (long x = std::max(0L, static_cast<long>(r.left));
             x < std::min<long>(r.right, static_cast<long>(shot[y].size())); ++x)
            count += test(shot[y][x]) ? 1 : 0;
    return count;
}

// The aqua of the programs' texts on their dark backdrops, and white.
inline bool Aqua(const Rgb& p) { return p.r < 110 && p.g > 180 && p.b > 180; }
inline bool White(const Rgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// A child window as the window functions report it.
struct Child {
    HWND handle;
    std::string className, text;
    RECT rect;
    bool visible;
};

// The child windows of a window, in the order EnumChildWindows gives them.
std::vector<Child> Children(HWND window);

inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace testsupport
