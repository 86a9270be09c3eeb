#include "unittests/support/ProgramOnDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "unittests/support/Xvfb.h"

namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

ProgramOnDisplay::ProgramOnDisplay(const std::filesystem::path& program, const std::string& display) {
    char folderTemplate[] = "/tmp/qbx-display-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) return;
    folder_ = folderTemplate;
    ::setenv("QUILLBOX_RUNTIME_DIR", folder_.c_str(), 1);
    const std::string output = (folder_ / "program.out").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("QUILLBOX_HEADLESS");
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

ProgramOnDisplay::~ProgramOnDisplay() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        ::unsetenv("QUILLBOX_RUNTIME_DIR");
    }
}

HWND ProgramOnDisplay::WaitForWindow(const char* className, const char* title, double seconds) {
    for (const auto until = After(seconds); Clock::now() < until;) {
        HWND window = FindWindowA(className, title);
        if (window != nullptr && IsWindowVisible(window)) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

int ProgramOnDisplay::WaitForExit(double seconds) {
    for (const auto until = After(seconds); pid_ > 0 && Clock::now() < until;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string ProgramOnDisplay::Output() const { return Capture("cat " + (folder_ / "program.out").string()); }

}  // namespace testsupport
