// A desktop for the tests that act as a user would: a virtual display of the test's own (never
// the environment's) managed by a real window manager (openbox), real pointer input through
// xdotool, and the window properties as other X clients read them (xprop, xwininfo).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "unittests/support/Xvfb.h"

namespace testsupport {

// xdotool's arguments that move the pointer to a screen point and wait until it is there. The
// screen's centre is taken one pixel to its right: xdotool's wait for a move to the very centre
// of the screen never sees the move and ends only after its 15 s.
std::string PointerMove(long x, long y);

class Desktop {
public:
    // Starts Xvfb and openbox on it; Name() is empty when Xvfb did not start. A window manager
    // that has not announced itself within its bound fails the test with a line saying so.
    Desktop();
    // Ends openbox and the display (each wait bounded).
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& Name() const { return display_->Name(); }
    TestDisplay& Display() { return *display_; }
    // Whether the window manager runs (it has announced itself on the root window).
    bool ManagerRuns() const;
    // Runs xdotool with the arguments on this display; its output.
    std::string Xdotool(const std::string& arguments) const;
    // Runs an X tool (xprop, xwininfo, ...) with the arguments on this display, in a UTF-8
    // locale, so that texts are printed as UTF-8; its output.
    std::string XTool(const std::string& tool, const std::string& arguments) const;
    // Starts openbox on `display` in a process group of its own (test_support::StartProgram), for
    // a suite that makes its display itself; its pid, or -1. End it with test_support::EndProgram.
    static pid_t StartManager(const std::string& display);

private:
    std::unique_ptr<TestDisplay> display_;
    pid_t manager_ = -1;
};

}  // namespace testsupport
