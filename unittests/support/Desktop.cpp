#include "unittests/support/Desktop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

Desktop::Desktop() {
    // A display of its own even when the environment has one: the window manager and the
    // pointer are the test's.
    const char* environment = std::getenv("DISPLAY");
    const std::string saved = environment != nullptr ? environment : "";
    ::unsetenv("DISPLAY");
    display_ = std::make_unique<TestDisplay>();
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
    if (Name().empty()) return;
    manager_ = ::fork();
    if (manager_ == 0) {
        ::setenv("DISPLAY", Name().c_str(), 1);
        ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100 && !ManagerRuns(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

Desktop::~Desktop() {
    if (manager_ > 0) {
        ::kill(manager_, SIGTERM);
        ::waitpid(manager_, nullptr, 0);
    }
}

bool Desktop::ManagerRuns() const {
    return !Name().empty() &&
           XTool("xprop", "-root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
}

std::string Desktop::Xdotool(const std::string& arguments) const { return XTool("xdotool", arguments); }

std::string Desktop::XTool(const std::string& tool, const std::string& arguments) const {
    return Capture("LC_ALL=C.UTF-8 DISPLAY=" + Name() + " " + tool + " " + arguments + " 2>/dev/null");
}

}  // namespace testsupport
