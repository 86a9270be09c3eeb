#include "unittests/support/ProgramOnDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "unittests/support/RealTime.h"
#include "unittests/support/TempFolder.h"
#include "unittests/support/Xvfb.h"

namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;
// The end of a wait of `seconds` (longer in the sanitizer builds, which run the program slower).
Clock::time_point After(double seconds) { return Clock::now() + test_support::RealTimeBound(seconds); }
}  // namespace

ProgramOnDisplay::ProgramOnDisplay(const std::filesystem::path& program, const std::string& display) {
    std::string folderTemplate = (test_support::TempRoot() / "qbx-display-XXXXXX").string();
    if (::mkdtemp(folderTemplate.data()) == nullptr) return;
    folder_ = folderTemplate;
    runtime_.emplace("QUILLBOX_RUNTIME_DIR", folder_.string());
    output_ = folder_ / "program.out";
    Start(program, {{"DISPLAY", display}, {"QUILLBOX_HEADLESS", ""}}, false);
}

ProgramOnDisplay::ProgramOnDisplay(const std::filesystem::path& program,
                                   const std::map<std::string, std::string>& environment,
                                   const std::filesystem::path& output)
    : output_(output) {
    Start(program, environment, true);
}

void ProgramOnDisplay::Start(const std::filesystem::path& program,
                             const std::map<std::string, std::string>& environment, bool withErrors) {
    pid_ = ::fork();
    if (pid_ == 0) {
        for (const auto& [name, value] : environment) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | (withErrors ? O_APPEND : O_TRUNC), 0600);
        ::dup2(fd, 1);
        if (withErrors) ::dup2(fd, 2);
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
        runtime_.reset();
    }
}

HWND ProgramOnDisplay::WaitForWindow(const char* className, const char* title, double seconds) {
    for (const auto until = After(seconds); Clock::now() < until;) {
        HWND window = FindWindowA(className, title);
        if (window != nullptr && IsWindowVisible(window)) return window;
        if (Ended()) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

int ProgramOnDisplay::WaitForExit(double seconds) {
    for (const auto until = After(seconds); pid_ > 0 && Clock::now() < until;) {
        if (Ended()) return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool ProgramOnDisplay::Ended() {
    if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
}

std::string ProgramOnDisplay::Output() const { return Capture("cat " + output_.string()); }

void ProgramOnDisplay::Signal(int number) {
    if (pid_ > 0 && !ended_) ::kill(pid_, number);
}

}  // namespace testsupport
