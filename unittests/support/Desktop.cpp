#include "unittests/support/Desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "unittests/support/Process.h"
#include "unittests/support/RealTime.h"

namespace testsupport {

namespace {
// How long openbox may take to announce itself (a bound of a normal build, RealTimeBound).
constexpr double kManagerSeconds = 10;
}  // namespace

Desktop::Desktop() {
    // A display of its own even when the environment has one: the window manager and the
    // pointer are the test's.
    const char* environment = std::getenv("DISPLAY");
    const std::string saved = environment != nullptr ? environment : "";
    ::unsetenv("DISPLAY");
    display_ = std::make_unique<TestDisplay>();
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
    if (Name().empty()) return;
    manager_ = StartManager(Name());
    if (manager_ < 0) return;
    // Each look starts xprop: a few a second.
    for (const auto limit = std::chrono::steady_clock::now() + test_support::RealTimeBound(kManagerSeconds);
         !ManagerRuns();) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "openbox on " << Name() << " did not announce itself (_NET_SUPPORTING_WM_CHECK) within "
                          << test_support::BoundText(kManagerSeconds);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

Desktop::~Desktop() { test_support::EndProgram(manager_, "openbox on " + Name()); }

pid_t Desktop::StartManager(const std::string& display) {
    if (!Installed({"openbox"})) return -1;
    test_support::Launch launch;
    launch.command = {"openbox", "--sm-disable"};
    launch.environment = {{"DISPLAY", display}};
    const pid_t pid = test_support::StartProgram(launch);
    if (pid < 0) ADD_FAILURE() << "openbox could not be started on " << display;
    return pid;
}

bool Desktop::ManagerRuns() const {
    return !Name().empty() &&
           XTool("xprop", "-root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
}

std::string PointerMove(long x, long y) {
    if (x == kScreenWidth / 2 && y == kScreenHeight / 2) ++x;
    return "mousemove --sync " + std::to_string(x) + " " + std::to_string(y);
}

std::string Desktop::Xdotool(const std::string& arguments) const { return XTool("xdotool", arguments); }

std::string Desktop::XTool(const std::string& tool, const std::string& arguments) const {
    return Capture("LC_ALL=C.UTF-8 DISPLAY=" + Name() + " " + tool + " " + arguments + " 2>/dev/null");
}

}  // namespace testsupport
