// Every test program runs in a temporary folder of its own, made under the one it was given
// (TMPDIR, else /tmp) before any test starts. It is handed on as TMPDIR to the tests and to the
// programs they start (with the programs' runtime and state folders), and it goes
// with everything in it when the program ends: whatever a test leaves behind (the simulated
// machine's volume folders, the files of a test that failed half-way) never outlives the run.
//
// A program that ends without running its exit code (killed at a time limit, stopped by a
// sanitizer report, crashed) cannot remove anything itself; a small process of its own, started
// beside it and outside its process tree, waits for it to end and removes the folder then.
//
// Its standard output is line-buffered from the start, so that what a test printed is in the
// runner's log even when the runner kills the program afterwards.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "TempFolder.h"

namespace {

// Starts the process that removes `folder` once this one has ended, however it ends: it waits for
// the end of a pipe whose writing end only this process holds (closed on exec, so the programs the
// tests start do not keep it open). It is a shell started beside this program, not a fork of it: a
// fork would share this program's memory, copy-on-write, for the program's whole life, and every
// page the tests wrote afterwards would be copied first (a quarter of a sanitizer build's empty
// start). The shell leaves the waiting in the background and ends, which puts the waiting process
// outside this process's tree, so that a runner that kills the tree of a program past its time
// limit spares it; its own session keeps it from a terminal's signals.
void StartRemoverOf(const std::filesystem::path& folder) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    // Nothing of the program's output stays open there, so that nobody waits for that process.
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // A background list reads /dev/null: the pipe reaches it as descriptor 3.
    const char* script = "exec 3<&0; (cat <&3 >/dev/null; rm -rf -- \"$1\") &";
    const std::string path = folder.string();
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                    const_cast<char*>("sh"), const_cast<char*>(path.c_str()), nullptr};
    pid_t shell = 0;
    if (::posix_spawn(&shell, "/bin/sh", &actions, &attributes, argv, environ) == 0) {
        // The shell ends as soon as it has put the waiting in the background; a shell that has
        // not after 10 s is killed, and this program goes on without a remover.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(shell, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                std::fprintf(stderr, "the shell starting the remover of %s did not end within 10 s: killed\n",
                             path.c_str());
                ::kill(shell, SIGKILL);
                ::waitpid(shell, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    // The writing end stays open for the program's life on purpose: its closing is the signal.
}

class ProgramTempFolder {
public:
    ProgramTempFolder() {
        // Every line a test prints reaches the runner's log when it is written, also when the
        // runner kills the program afterwards at its time limit: standard output goes to a pipe
        // or a file there, where it would otherwise be kept in a buffer of several kilobytes.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        std::error_code error;
        const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        std::string pattern = (test_support::TempRoot() / ("qbx-" + program + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return;  // the tests then use the folder given
        folder_ = pattern;
        maker_ = ::getpid();
        StartRemoverOf(folder_);
        ::setenv("TMPDIR", folder_.c_str(), 1);
        // The programs' runtime folder and the registry they keep between runs lie there too: a
        // test never meets a program of the user's, nor the user's settings.
        Own("QUILLBOX_RUNTIME_DIR", "runtime");
        Own("XDG_STATE_HOME", "state");
    }
    ~ProgramTempFolder() {
        // A child forked by a test that ends through exit() leaves the folder to its parent.
        if (folder_.empty() || ::getpid() != maker_) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    void Own(const char* variable, const char* name) const {
        const std::filesystem::path own = folder_ / name;
        std::error_code error;
        std::filesystem::create_directory(own, error);
        ::setenv(variable, own.c_str(), 1);
    }

    std::filesystem::path folder_;
    pid_t maker_ = 0;
};

// Made before the program's other objects, so that none of them sees the TMPDIR given.
__attribute__((init_priority(101))) const ProgramTempFolder programTempFolder;

}  // namespace
