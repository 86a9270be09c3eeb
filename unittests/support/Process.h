// Outside programs a test starts and waits for (the display server, the window manager, the X
// tools, the programs under test, a shell command line). Each runs in a process group of its own,
// so that ending it ends what it started too (the stages of a pipeline, a program's helpers), and
// every wait on one is bounded (RealTimeBound): past its bound the running test fails with one
// line naming what it waited for, and what was started is killed. A bound only turns a hang into a
// failure that says where; a program that ends in time is never cut short.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "unittests/support/RealTime.h"

extern char** environ;

namespace test_support {

// How a program is started: the program (looked up on PATH unless it holds a slash) and its
// arguments, changes to this process's environment (an empty value unsets the variable), and
// where its standard output and error go (-1: where this process's go). `handOn` is a
// descriptor the program keeps under its own number (all others not already inherited stay
// closed on exec).
struct Launch {
    std::vector<std::string> command;
    std::map<std::string, std::string> environment;
    int output = -1;
    int errors = -1;
    int handOn = -1;
};

// A wait status as words: "exit status 1", "killed by signal 9".
inline std::string StatusText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// The command line of a launch, for the failure lines.
inline std::string CommandText(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& word : command) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Starts the program of `launch` in a new process group (its own pid); its pid, or -1 when it
// could not be started. posix_spawn, not fork: the child shares nothing with a test's threads
// before its exec, and a large sanitizer process is not copied.
inline pid_t StartProgram(const Launch& launch) {
    if (launch.command.empty()) return -1;
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : launch.environment) {
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> settings;
    for (const auto& [name, value] : variables) settings.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const std::string& word : launch.command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (const std::string& setting : settings) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (launch.output >= 0) ::posix_spawn_file_actions_adddup2(&actions, launch.output, 1);
    if (launch.errors >= 0) ::posix_spawn_file_actions_adddup2(&actions, launch.errors, 2);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    // The signals this process ignores or blocks are the program's defaults again.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The descriptor handed on loses its close-on-exec mark for the spawn alone.
    int flags = -1;
    if (launch.handOn >= 0) {
        flags = ::fcntl(launch.handOn, F_GETFD);
        ::fcntl(launch.handOn, F_SETFD, flags & ~FD_CLOEXEC);
    }
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (launch.handOn >= 0) ::fcntl(launch.handOn, F_SETFD, flags);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits for the end of the child `pid` until `limit`; true with its wait status once it has
// ended (also when it had been collected before: status -1), false at the limit.
inline bool WaitForEndUntil(pid_t pid, std::chrono::steady_clock::time_point limit, int* status = nullptr) {
    for (;;) {
        int s = 0;
        const pid_t got = ::waitpid(pid, &s, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD)) {
            if (status != nullptr) *status = got == pid ? s : -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The same for `seconds` of a normal build (RealTimeBound).
inline bool WaitForEnd(pid_t pid, double seconds, int* status = nullptr) {
    return WaitForEndUntil(pid, std::chrono::steady_clock::now() + RealTimeBound(seconds), status);
}

// Kills the process group of `pid` and collects `pid`. Past a bound (a process that a kill cannot
// reach at once, asleep in the kernel) the test fails naming `what`, and it is left.
inline void KillGroup(pid_t pid, const std::string& what) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    if (!WaitForEnd(pid, 10))
        ADD_FAILURE() << what << " (pid " << pid << ") is still there " << BoundText(10) << " after SIGKILL";
}

// Ends the program `pid` that a test started (with StartProgram): `signal` to its process group,
// then a bounded wait; past it the test fails with a line naming `what`, and the group is killed.
// What the program's group still holds once it has ended (a helper it left) goes too.
inline void EndProgram(pid_t pid, const std::string& what, int signal = SIGTERM, double seconds = 10) {
    if (pid <= 0) return;
    ::kill(-pid, signal);
    ::kill(pid, signal);
    if (!WaitForEnd(pid, seconds)) {
        ADD_FAILURE() << what << " (pid " << pid << ") did not end within " << BoundText(seconds) << " of signal "
                      << signal << ": its process group was killed";
        KillGroup(pid, what);
        return;
    }
    ::kill(-pid, SIGKILL);
}

// Runs a shell command line in a process group of its own and returns what it wrote to its
// standard output. When it has not ended within the bound for `seconds`, the test fails with one
// line naming the command line and its process group (every stage of a pipeline) is killed;
// what it wrote so far is returned.
inline std::string CaptureBounded(const std::string& command, double seconds = 30) {
    std::string out;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for `" << command << "`: " << std::strerror(errno);
        return out;
    }
    Launch launch;
    launch.command = {"/bin/sh", "-c", command};
    launch.output = ends[1];
    const pid_t pid = StartProgram(launch);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        ADD_FAILURE() << "`" << command << "` could not be started";
        return out;
    }
    const auto limit = std::chrono::steady_clock::now() + RealTimeBound(seconds);
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watch{ends[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;  // every writer has closed: the command has ended, or left a process behind
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    if (!ended || !WaitForEndUntil(pid, limit)) {
        ADD_FAILURE() << "`" << command << "` did not end within " << BoundText(seconds)
                      << ": its process group was killed";
        KillGroup(pid, "`" + command + "`");
        return out;
    }
    ::kill(-pid, SIGKILL);  // what a stage left running in the background
    return out;
}

// Runs a shell command line as CaptureBounded does, its output where this process's goes; its
// exit status, or -1 when it did not end within the bound (the test then has failed naming it).
inline int RunBounded(const std::string& command, double seconds = 60) {
    Launch launch;
    launch.command = {"/bin/sh", "-c", command};
    const pid_t pid = StartProgram(launch);
    if (pid < 0) {
        ADD_FAILURE() << "`" << command << "` could not be started";
        return -1;
    }
    int status = 0;
    if (!WaitForEnd(pid, seconds, &status)) {
        ADD_FAILURE() << "`" << command << "` did not end within " << BoundText(seconds)
                      << ": its process group was killed";
        KillGroup(pid, "`" + command + "`");
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace test_support
