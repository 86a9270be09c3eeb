// One run of a real program of the project for an end-to-end test: started with its own
// environment changes and its standard output and error in a file, found by its window through
// the window search of the Win32 layer, and ended (killed when the test is done with it).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/win32/win32.h"

namespace testsupport {

class ProgramRun {
public:
    // Starts `program`; `environment` sets variables (an empty value unsets one); the output
    // goes to `output` (appended).
    ProgramRun(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
               const std::filesystem::path& output);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The visible top-level window of the class and title, once it is shown; null when it does not
    // appear within `seconds` or the program ends first.
    HWND WaitForWindow(const char* className, const char* title, int seconds = 60);
    // Waits up to `seconds` for the program to end; its exit status (128 + signal), or -1.
    int WaitForExit(int seconds = 20);
    bool Ended();
    std::string Output() const;

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// A file's whole text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& file);

}  // namespace testsupport
