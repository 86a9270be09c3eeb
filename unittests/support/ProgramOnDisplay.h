// A program of the project run on the test display from a test: its own runtime folder (shared
// through the environment, so that this process finds its windows), its standard output in a
// file, ended at the latest when the object goes.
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
    // The program's visible top-level window of that class and title (null after `seconds`). Both
    // waits are hang bounds, `seconds` of a normal build (RealTimeBound: longer under the sanitizers).
    HWND WaitForWindow(const char* className, const char* title, double seconds = 30);
    // Waits for the program to end by itself; its exit status, or -1 when it did not end in time.
    int WaitForExit(double seconds = 20);
    // Whether it has ended.
    bool Ended();
    // Sends the program a signal (SIGTERM: the session ends).
    void Signal(int number);
    // What it wrote to its standard output so far.
    std::string Output() const;

private:
    void Start(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
               bool withErrors);

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::filesystem::path folder_;  // the runtime folder made for this run (empty: the caller's)
    std::optional<test_support::ScopedVariable> runtime_;  // this process's way to it, while the run lasts
    std::filesystem::path output_;
};

}  // namespace testsupport
