// A program of the project run on the test display from a test: its own runtime folder (shared
// through the environment, so that this process finds its windows), its standard output in a
// file, ended at the latest when the object goes. It runs in a process group of its own: what
// it starts goes with it when it is killed. Every wait on it is bounded and, past its bound,
// fails the test with one line naming the program and what was waited for.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/win32/win32.h"
#include "unittests/support/ScopedVariable.h"

namespace testsupport {

class ProgramOnDisplay {
public:
    // Starts `program` on `display`; Started() is false when it could not be.
    ProgramOnDisplay(const std::filesystem::path& program, const std::string& display);
    // Starts `program` in the runtime folder this process uses already (so that several runs
    // meet), with environment changes (an empty value unsets a variable); its standard output
    // and error go to `output` (appended).
    ProgramOnDisplay(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
                     const std::filesystem::path& output);
    // Kills the program when it still runs, removes the runtime folder.
    ~ProgramOnDisplay();
    ProgramOnDisplay(const ProgramOnDisplay&) = delete;
    ProgramOnDisplay& operator=(const ProgramOnDisplay&) = delete;

    bool Started() const { return pid_ > 0; }
    // The program's visible top-level window of that class and title (null after `seconds`, or
    // once the program has ended). Both waits are hang bounds, `seconds` of a normal build
    // (RealTimeBound: longer under the sanitizers); a wait that fails fails the test with a line
    // naming the program and the window, or saying that the program did not end.
    HWND WaitForWindow(const char* className, const char* title, double seconds = 30);
    // Waits for the program to end by itself; its exit status, or -1 when it did not end in time.
    int WaitForExit(double seconds = 20);
    // Whether it has ended.
    bool Ended();
    // Sends the program a signal (SIGTERM: the session ends).
    void Signal(int number);
    // What it wrote to its standard output so far.
    std::string Output() const;
    // The program's file name and process id, as the failure lines give it.
    std::string Name() const;

private:
    void Start(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
               bool withErrors);

    std::string name_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::filesystem::path folder_;  // the runtime folder made for this run (empty: the caller's)
    std::optional<test_support::ScopedVariable> runtime_;  // this process's way to it, while the run lasts
    std::filesystem::path output_;
};

}  // namespace testsupport
