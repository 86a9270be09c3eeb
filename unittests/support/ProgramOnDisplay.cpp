/*
 * Starts a project program from a test with its output captured in a file, lets the test wait for
 * one of its windows or for its end, and stops it. The first constructor makes a private runtime
 * folder, points this process's QUILLBOX_RUNTIME_DIR at it, and starts the program with the
 * display and standard output only. The second reuses the caller's environment and appends both
 * output streams to a given file. The private Start serves both constructors. Ended reaps the
 * child once and caches the status; the waits, Signal and the destructor all go through that
 * cache.
 */
#include "unittests/support/ProgramOnDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "unittests/support/Process.h"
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
    // When the folder cannot be made, nothing is started: pid_ stays -1, so Started() is false.
    if (::mkdtemp(folderTemplate.data()) == nullptr) return;
    folder_ = folderTemplate;
    // Held until the destructor, so that this process looks for windows in the same folder as the
    // program.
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
    name_ = program.filename().string();
    // The first form truncates, so Output() shows only this run. The second appends, so several
    // runs can share one file. O_CLOEXEC keeps this descriptor from leaking into other programs.
    const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (withErrors ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << output_ << " for the output of " << name_;
        return;
    }
    test_support::Launch launch;
    launch.command = {program.string()};
    launch.environment = environment;
    launch.output = fd;
    if (withErrors) launch.errors = fd;
    pid_ = test_support::StartProgram(launch);
    ::close(fd);
    if (pid_ < 0) ADD_FAILURE() << program << " could not be started";
}

ProgramOnDisplay::~ProgramOnDisplay() {
    // A program still running here is one whose test has failed already: it goes with what it
    // started.
    if (pid_ > 0 && !Ended()) test_support::KillGroup(pid_, name_);
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        // Reset after the removal, which puts back the variable's earlier value.
        runtime_.reset();
    }
}

std::string ProgramOnDisplay::Name() const { return name_ + " (pid " + std::to_string(pid_) + ")"; }

HWND ProgramOnDisplay::WaitForWindow(const char* className, const char* title, double seconds) {
    const std::string window = std::string("a visible window") + (className != nullptr ? " of class " : "") +
                               (className != nullptr ? className : "") + (title != nullptr ? " titled \"" : "") +
                               (title != nullptr ? title : "") + (title != nullptr ? "\"" : "");
    for (const auto until = After(seconds); Clock::now() < until;) {
        HWND found = FindWindowA(className, title);
        if (found != nullptr && IsWindowVisible(found)) return found;
        // Checked after the search, so a window shown just before the program ended is still
        // returned. A program that has ended fails at once instead of using up the bound.
        if (Ended()) {
            ADD_FAILURE() << Name() << " ended (" << test_support::StatusText(status_) << ") before it showed "
                          << window;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << Name() << " showed no " << window.substr(2) << " within " << test_support::BoundText(seconds);
    return nullptr;
}

int ProgramOnDisplay::WaitForExit(double seconds) {
    // A program that never started gives -1 without a second failure line.
    if (pid_ <= 0) return -1;
    for (const auto until = After(seconds); Clock::now() < until;) {
        // A signal death maps like a shell's status: SIGTERM (15) gives 143.
        if (Ended()) return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << Name() << " did not end within " << test_support::BoundText(seconds);
    return -1;
}

bool ProgramOnDisplay::Ended() {
    // waitpid reaps only once, so the status is kept in status_ and later calls answer from
    // ended_.
    if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
}

std::string ProgramOnDisplay::Output() const {
    // A missing or unreadable file gives an empty string.
    std::ifstream in(output_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ProgramOnDisplay::Signal(int number) {
    // Not sent once reaped, because the process id may then belong to another process.
    if (pid_ > 0 && !ended_) ::kill(pid_, number);
}

}  // namespace testsupport
