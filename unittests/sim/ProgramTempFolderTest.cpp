// A test program leaves the temporary folder it was given as it found it, whatever its tests
// make there: the default machine keeps its volumes under TMPDIR, as a user's machine would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/Machine.h"
#include "unittests/support/Process.h"
#include "unittests/support/RealTime.h"
#include "unittests/support/TempFolder.h"

namespace {

// Starts this program with `arguments` and TMPDIR set to `folder`, its output dropped.
pid_t StartInTemporaryFolder(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TMPDIR", folder.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv{const_cast<char*>("sim_tests")};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return child;
}

// The exit status of a run started above; -1 when it was killed, or did not end within its bound
// (the test then fails saying so, and the run is killed).
int ExitStatus(pid_t child) {
    int status = 0;
    if (!test_support::WaitForEnd(child, 20, &status)) {
        ADD_FAILURE() << "the run of this program (pid " << child << ") did not end within "
                      << test_support::BoundText(20) << ": it was killed";
        test_support::KillGroup(child, "the run of this program");
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using test_support::WaitFor;

// A run that fails, prints a line and is then killed as a runner kills a program past its time
// limit. It exists as a test only when QUILLBOX_KILLED_RUN is set.
const bool kKilledRunRegistered = [] {
    if (std::getenv("QUILLBOX_KILLED_RUN") == nullptr) return false;
    testing::RegisterTest("KilledRun", "FailsPrintsAndIsKilled", nullptr, nullptr, __FILE__, __LINE__, []() -> testing::Test* {
        struct Run : testing::Test {
            void TestBody() override {
                ADD_FAILURE() << "the failure before the kill";
                std::printf("a line printed after the failure\n");
                std::cout << "a line of the stream after it" << '\n';
                ::raise(SIGKILL);
            }
        };
        return new Run;
    });
    return true;
}();

TEST(TestProgramTempFolder, TheDefaultMachineKeepsItsVolumesUnderTheTemporaryFolder) {
    const std::string given = ::getenv("TMPDIR") != nullptr ? ::getenv("TMPDIR") : "";
    auto m = sim::Machine::Default();
    const std::filesystem::path c = m->FindVolume('C')->Folder();
    ASSERT_FALSE(given.empty());
    EXPECT_EQ(c.string().rfind(given, 0), 0u) << c;
    EXPECT_TRUE(std::filesystem::is_directory(c));
}

TEST(TestProgramTempFolder, ARunLeavesTheGivenFolderAsItFoundIt) {
    const test_support::TempFolder given("given");
    const pid_t run = StartInTemporaryFolder(
        {"--gtest_filter=TestProgramTempFolder.TheDefaultMachineKeepsItsVolumesUnderTheTemporaryFolder"}, given.Path());
    ASSERT_EQ(ExitStatus(run), 0);
    EXPECT_TRUE(std::filesystem::is_empty(given.Path()));
}

// A program killed on the way (as at a time limit) runs no code of its own: its folder still goes.
TEST(TestProgramTempFolder, AKilledRunLeavesTheGivenFolderAsItFoundIt) {
    const test_support::TempFolder given("given");
    const pid_t run = StartInTemporaryFolder({"--gtest_filter=NoTest", "--gtest_repeat=-1"}, given.Path());
    ASSERT_GT(run, 0);
    // Its folder is ready (and its remover started) once the folders it hands on are in it.
    const bool made = WaitFor([&] {
        for (const auto& entry : std::filesystem::directory_iterator(given.Path()))
            if (std::filesystem::exists(entry.path() / "state")) return true;
        return false;
    });
    ::kill(run, SIGKILL);
    ExitStatus(run);
    ASSERT_TRUE(made);
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::is_empty(given.Path()); }));
}

// What a test printed before its program was killed (a failure, a line of its own after it) is
// in the program's output, read through a pipe as a test runner reads it.
TEST(TestProgramTempFolder, WhatATestPrintedReachesThePipeWhenItsProgramIsKilled) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string out = test_support::CaptureBounded("export QUILLBOX_KILLED_RUN=1; exec '" + self +
                                                         "' --gtest_filter=KilledRun.FailsPrintsAndIsKilled");
    EXPECT_NE(out.find("[ RUN      ] KilledRun.FailsPrintsAndIsKilled"), std::string::npos) << out;
    EXPECT_NE(out.find("Failure\nFailed\nthe failure before the kill\n"), std::string::npos) << out;
    EXPECT_NE(out.find("a line printed after the failure\n"), std::string::npos) << out;
    EXPECT_NE(out.find("a line of the stream after it\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[  FAILED  ]"), std::string::npos) << "the run was not killed:\n" << out;
}

}  // namespace
