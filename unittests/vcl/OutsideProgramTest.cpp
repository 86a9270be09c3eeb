// The waits of the tests on outside programs are bounded: a command line, a program ended with a
// signal and a program on the display that shows no window or does not end each fail the test
// with one line naming what was waited for, once the bound has passed, and what was started
// (every process of a pipeline) is gone afterwards.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "unittests/support/Process.h"
#include "unittests/support/ProgramOnDisplay.h"
#include "unittests/support/RealTime.h"
#include "unittests/support/TempFolder.h"

namespace {

using test_support::BoundText;

// The process whose id a command wrote to `file` has ended (gone, or a zombie left to a parent
// that does not collect it).
bool Ended(const std::filesystem::path& file) {
    std::ifstream in(file);
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    return test_support::WaitFor([pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        return !stat || close == std::string::npos || text.compare(close, 3, ") Z") == 0;
    }, 5);
}

TEST(OutsideProgram, ACommandLinePastItsBoundFailsNamingItAndLosesEveryStage) {
    const test_support::TempFolder folder("qbx-outside");
    const std::string pidFile = (folder / "stage.pid").string();
    // A pipeline whose first stage writes a line and then stays: the line is kept, the stages go.
    const std::string command = "(echo begun; sleep 60 & echo $! > " + pidFile + "; wait) | cat";
    std::string out;
    EXPECT_NONFATAL_FAILURE(out = test_support::CaptureBounded(command, 0.5),
                            "`" + command + "` did not end within " + BoundText(0.5) +
                                ": its process group was killed");
    EXPECT_EQ(out, "begun\n");
    EXPECT_TRUE(Ended(pidFile)) << "the pipeline's sleep still runs";

    // One that ends in time gives its whole output and no failure.
    EXPECT_EQ(test_support::CaptureBounded("printf 'a\\nb' | cat", 20), "a\nb");
    EXPECT_EQ(test_support::RunBounded("exit 3", 20), 3);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(test_support::RunBounded("sleep 60", 0.5), -1),
                            "`sleep 60` did not end within " + BoundText(0.5));
}

TEST(OutsideProgram, AProgramThatIgnoresItsEndIsNamedAndKilled) {
    test_support::Launch launch;
    launch.command = {"/bin/sh", "-c", "trap '' TERM; while :; do sleep 0.05; done"};
    const pid_t pid = test_support::StartProgram(launch);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::getpgid(pid), pid) << "not in a process group of its own";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the trap is set
    EXPECT_NONFATAL_FAILURE(test_support::EndProgram(pid, "the stubborn shell", SIGTERM, 0.5),
                            "the stubborn shell (pid " + std::to_string(pid) + ") did not end within " +
                                BoundText(0.5) + " of signal 15: its process group was killed");
    EXPECT_NE(::kill(pid, 0), 0) << "still there";  // collected by EndProgram: no zombie either
}

// A shell script `name` in `folder` that runs `body`, made executable.
std::filesystem::path Script(const test_support::TempFolder& folder, const std::string& name, const std::string& body) {
    const std::filesystem::path program = folder / name;
    std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// A program on the display that shows no window and does not end: both waits say so, with the
// program's name and the window looked for.
TEST(OutsideProgram, AProgramOnTheDisplayNamesTheWindowItDidNotShow) {
    const test_support::TempFolder folder("qbx-outside");
    testsupport::ProgramOnDisplay run(Script(folder, "silent-program", "exec sleep 60"), ":99");
    ASSERT_TRUE(run.Started());
    const std::string name = "silent-program (pid ";
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(run.WaitForWindow("TNoForm", "No title", 0.5), nullptr),
                            ") showed no visible window of class TNoForm titled \"No title\" within " +
                                BoundText(0.5));
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(run.WaitForExit(0.5), -1), ") did not end within " + BoundText(0.5));
    EXPECT_NE(run.Name().find(name), std::string::npos) << run.Name();
}

// A program that ends before its window is named with its exit status.
TEST(OutsideProgram, AProgramThatEndsBeforeItsWindowIsNamedWithItsStatus) {
    const test_support::TempFolder folder("qbx-outside");
    testsupport::ProgramOnDisplay run(Script(folder, "failing-program", "exit 4"), ":99");
    ASSERT_TRUE(run.Started());
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(run.WaitForWindow("TMainForm", nullptr, 20), nullptr),
                            ") ended (exit status 4) before it showed a visible window of class TMainForm");
    EXPECT_EQ(run.WaitForExit(), 4);
}

}  // namespace
