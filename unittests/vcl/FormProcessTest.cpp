// What the forms' programs ask of the system beside their windows: the named mutex across
// processes, ShellExecuteA "open" of a program beside the caller or of a web address, and the
// machine's on-line state and language.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"
#include "unittests/support/Process.h"
#include "unittests/support/ScopedVariable.h"
#include "unittests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A runtime folder of the test alone.
class RuntimeFolder {
public:
    std::string Path() const { return folder_.String(); }

private:
    // folder_ is declared before variable_ because members are built in declaration order and
    // variable_ takes folder_'s path. On destruction the order reverses, so variable_ goes first.
    test_support::TempFolder folder_{"qbx-process"};
    test_support::ScopedVariable variable_{"QUILLBOX_RUNTIME_DIR", folder_.String()};
};

// Creates the mutex in a child process; its exit status is the child's GetLastError.
int LastErrorOfMutexInChild(const char* name) {
    // The mutex is made in a forked child, so the test sees what another process gets.
    const pid_t child = ::fork();
    if (child == 0) {
        CreateMutexA(nullptr, TRUE, name);
        // An exit status holds only 8 bits, so only the low byte of the error is passed, and
        // callers compare with ERROR_ALREADY_EXISTS & 0xFF. _exit skips atexit handlers and static
        // destructors, which belong to the parent's test run.
        _exit(static_cast<int>(GetLastError() & 0xFF));
    }
    int status = 0;
    // A child still running after the bound is killed with its group and counted as a failure,
    // returning -1; a child ended by a signal also gives -1.
    if (!test_support::WaitForEnd(child, 20, &status)) {
        ADD_FAILURE() << "the child process creating the mutex " << name << " (pid " << child
                      << ") did not end within " << test_support::BoundText(20) << ": it was killed";
        test_support::KillGroup(child, "the child process creating the mutex");
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NamedMutex, SecondCreatorInAnyProcessSeesItExistUntilTheOwnerLetsGo) {
    RuntimeFolder folder;
    // Presetting ERROR_ALREADY_EXISTS shows that a new mutex resets the last error rather than
    // leaving it as it was.
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE first = CreateMutexA(nullptr, TRUE, "Quillbox");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // a new mutex clears it

    // Creating an existing name in the same process still returns a handle, and it sets
    // ERROR_ALREADY_EXISTS.
    HANDLE second = CreateMutexA(nullptr, TRUE, "Quillbox");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(LastErrorOfMutexInChild("Quillbox"), ERROR_ALREADY_EXISTS & 0xFF);
    // An unrelated name is new in the child, so its last error is 0.
    EXPECT_EQ(LastErrorOfMutexInChild("Other"), 0);

    // The lock goes with the last handle of the process.
    CloseHandle(first);
    // The second handle still holds the name after the first is closed.
    EXPECT_EQ(LastErrorOfMutexInChild("Quillbox"), ERROR_ALREADY_EXISTS & 0xFF);
    CloseHandle(second);
    EXPECT_EQ(LastErrorOfMutexInChild("Quillbox"), 0);
}

TEST(ShellExecute, RecordedCallsResolveProgramsBesideTheCallerAndWebAddresses) {
    // Record-only mode logs calls without starting anything. The previous mode is returned so it
    // can be put back, and the first Take clears earlier records.
    const bool previous = win32::testing::SetShellExecuteRecordOnly(true);
    win32::testing::TakeShellExecutes();
    // The display probe stands beside the test program: "X.exe" is the executable X.
    HINSTANCE result = ShellExecuteA(nullptr, "open", "vcl_display_probe.exe", nullptr, nullptr, SW_SHOWNORMAL);
    EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  ShellExecuteA(nullptr, "open", "Missing_program.exe", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_FNF);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "http://www.korvane.example/en/registration.asp?",
                                                       nullptr, nullptr, SW_SHOWNORMAL)),
              32);
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "vcl_display_probe.exe", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);

    // All four calls are recorded, including the missing program and the refused print verb.
    const auto calls = win32::testing::TakeShellExecutes();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].file, "vcl_display_probe.exe");
    // The .exe suffix is dropped, and the name resolves to a file beside the test program.
    EXPECT_EQ(fs::path(calls[0].resolved).filename(), "vcl_display_probe");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
    // A program not found resolves to an empty path; a web address is kept as given.
    EXPECT_EQ(calls[1].resolved, "");
    EXPECT_EQ(calls[2].resolved, "http://www.korvane.example/en/registration.asp?");
    win32::testing::SetShellExecuteRecordOnly(previous);
}

TEST(ShellExecute, StartsTheProgramAsADetachedChild) {
    const bool previous = win32::testing::SetShellExecuteRecordOnly(false);
    const test_support::TempFolder scratch("qbx-shell");
    const fs::path& folder = scratch.Path();
    const fs::path marker = folder / "started";
    // The shell writes its own process id to the marker, so a file that is not empty shows the
    // program really ran.
    const std::string parameters = "-c \"echo $$ > " + marker.string() + "\"";
    HINSTANCE result = ShellExecuteA(nullptr, "open", "/bin/sh", parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
    EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
    // The call does not wait for the program; the program runs on its own.
    bool started = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !started && std::chrono::steady_clock::now() < until;) {
        // Redirection creates the file before echo writes to it, so the file can exist before the
        // id is in it; the size check waits for the content.
        started = fs::exists(marker) && fs::file_size(marker) > 0;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(started);
    win32::testing::SetShellExecuteRecordOnly(previous);
}

TEST(MachineFacts, ConnectionStateAndLanguageComeFromTheMachine) {
    for (bool online : {true, false}) {
        sim::ScopedMachine machine(sim::MachineBuilder().Online(online).UserLanguage(0x0C04).Build());
        // flags starts at 0xFFFF, so the check shows that the call overwrites it in both states; a
        // null flags pointer must give the same result.
        DWORD flags = 0xFFFF;
        EXPECT_EQ(InternetGetConnectedState(&flags, 0), online ? TRUE : FALSE);
        EXPECT_EQ(flags, online ? static_cast<DWORD>(INTERNET_CONNECTION_LAN)
                                : static_cast<DWORD>(INTERNET_CONNECTION_OFFLINE));
        EXPECT_EQ(InternetGetConnectedState(nullptr, 0), online ? TRUE : FALSE);
        // The language comes from the machine description, not from the host.
        EXPECT_EQ(GetUserDefaultLangID(), 0x0C04);
    }
}

}  // namespace
