// Every test program runs in a temporary folder of its own, made under the one it was given
// (TMPDIR, else /tmp) before any test starts. It is handed on as TMPDIR to the tests and to the
// programs they start (with the programs' runtime and state folders), and it goes
// with everything in it when the program ends: whatever a test leaves behind (the simulated
// machine's volume folders, the files of a test that failed half-way) never outlives the run.
//
// A program that ends without running its exit code (killed at a time limit, stopped by a
// sanitizer report, crashed) cannot remove anything itself; a small process of its own, started
// beside it and outside its process tree, waits for it to end and removes the folder then.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "TempFolder.h"

namespace {

// Starts the process that removes `folder` once this one has ended, however it ends: it waits
// for the end of a pipe whose writing end only this process holds (closed on exec, so the
// programs the tests start do not keep it open). A double fork puts it outside this process's
// tree, so that a runner that kills the tree of a program past its time limit spares it.
void StartRemoverOf(const std::filesystem::path& folder) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() != 0) _exit(0);
        ::setsid();
        // Nothing of the program's output stays open here, so that nobody waits for this process.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ends[0]) ::close(fd);
        char byte;
        while (::read(ends[0], &byte, 1) > 0) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        _exit(0);
    }
    ::close(ends[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    // The writing end stays open for the program's life on purpose: its closing is the signal.
}

class ProgramTempFolder {
public:
    ProgramTempFolder() {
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
