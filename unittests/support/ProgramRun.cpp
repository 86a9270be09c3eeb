/*
 * Runs a project program for an end-to-end test. It forks; the child applies the environment
 * changes, sends standard output and error to the file, appends there, and execs the program with
 * no arguments. The parent polls the child with a non-blocking waitpid through Ended and caches
 * the status. The waits use plain seconds with no sanitizer scaling, and a timeout fails no test.
 * The destructor kills and reaps a child that is still running.
 */
#include "unittests/support/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramRun::ProgramRun(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
                       const std::filesystem::path& output)
    : output_(output) {
    pid_ = ::fork();
    if (pid_ == 0) {
        for (const auto& [name, value] : environment) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // _exit skips the atexit handlers and static destructors copied from the test program. 127
        // marks a program that could not be executed.
        _exit(127);
    }
}

ProgramRun::~ProgramRun() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

HWND ProgramRun::WaitForWindow(const char* className, const char* title, int seconds) {
    for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
        HWND window = FindWindowA(className, title);
        if (window != nullptr && IsWindowVisible(window)) return window;
        if (Ended()) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

int ProgramRun::WaitForExit(int seconds) {
    for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
        // Exit code, or 128 plus the signal number: SIGKILL (9) gives 137.
        if (Ended()) return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool ProgramRun::Ended() {
    // Caches the reaped status, since a second waitpid would find no child.
    if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
}

std::string ProgramRun::Output() const { return ReadText(output_); }

}  // namespace testsupport
