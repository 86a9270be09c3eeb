// Libraries of the machine and message boxes.
#include <gtest/gtest.h>

#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

namespace {

TEST(Libraries, LoadFindExportsAndFree) {
    // The default machine offers fmifs.dll and Shell32.dll with the exports checked below.
    sim::ScopedMachine machine(sim::MachineBuilder().Build());
    HMODULE fmifs = LoadLibraryA("fmifs.dll");
    ASSERT_NE(fmifs, nullptr);
    EXPECT_EQ(GetModuleHandleA("FMIFS.DLL"), fmifs);
    // A full path without an extension, in another case, finds the loaded module. It adds a second
    // reference and returns the same handle.
    EXPECT_EQ(LoadLibraryA("C:\\Windows\\system32\\FmIfs"), fmifs);   // a second reference

    FARPROC format = GetProcAddress(fmifs, "FormatEx");
    FARPROC compression = GetProcAddress(fmifs, "EnableVolumeCompression");
    EXPECT_NE(format, nullptr);
    EXPECT_NE(compression, nullptr);
    EXPECT_NE(format, compression);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(fmifs, "formatex"), nullptr);   // export names keep their case
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));

    HMODULE shell = LoadLibraryA("Shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(shell, fmifs);
    EXPECT_NE(GetProcAddress(shell, "SHFormatDrive"), nullptr);

    char name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(fmifs, name, sizeof name), 0u);
    EXPECT_STREQ(name, "C:\\Windows\\system32\\fmifs.dll");

    // Two references need two frees. After the first, the module is still found. After the second,
    // GetModuleHandleA fails with ERROR_MOD_NOT_FOUND, a third free fails, and the freed handle
    // yields no exports.
    EXPECT_TRUE(FreeLibrary(fmifs));
    EXPECT_EQ(GetModuleHandleA("fmifs.dll"), fmifs);
    EXPECT_TRUE(FreeLibrary(fmifs));
    EXPECT_EQ(GetModuleHandleA("fmifs.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(fmifs));
    EXPECT_EQ(GetProcAddress(fmifs, "FormatEx"), nullptr);
    EXPECT_TRUE(FreeLibrary(shell));
    // A null name gives the executable's own handle, which freeing libraries does not affect.
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(Libraries, FaultsOfTheMachine) {
    // loadError makes LoadLibraryA fail with that number. moduleHandleFails lets the load succeed
    // but makes GetModuleHandleA fail. WithoutLibrary takes kernel32.dll off the machine, so
    // loading it gives ERROR_MOD_NOT_FOUND.
    sim::Library failing;
    failing.name = "fmifs.dll";
    failing.exports = {"FormatEx"};
    failing.loadError = ERROR_DLL_INIT_FAILED;
    sim::Library noHandle;
    noHandle.name = "Shell32.dll";
    noHandle.exports = {"SHFormatDrive"};
    noHandle.moduleHandleFails = true;
    sim::ScopedMachine machine(
        sim::MachineBuilder().Library(failing).Library(noHandle).WithoutLibrary("kernel32.dll").Build());

    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("fmifs.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(LoadLibraryA("kernel32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    HMODULE shell = LoadLibraryA("Shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(GetModuleHandleA("Shell32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // The handle from LoadLibraryA still frees normally, even though GetModuleHandleA cannot find
    // the module.
    EXPECT_TRUE(FreeLibrary(shell));
}

class MessageBoxes : public ::testing::Test {
protected:
    // Drains the boxes recorded by earlier tests, so each test sees only its own. TearDown clears
    // the script and the handler, so later tests get the default answers.
    void SetUp() override { win32::testing::TakeMessageBoxes(); }
    void TearDown() override {
        win32::testing::ScriptMessageBoxAnswers({});
        win32::testing::SetMessageBoxHandler(nullptr);
    }
};

TEST_F(MessageBoxes, RecordedWithoutBlocking) {
    EXPECT_EQ(MessageBoxA(nullptr, "LoadLibrary:\nfmifs.dll not found.", "Error FS 002", MB_OK | MB_ICONERROR), IDOK);
    // Null text and caption are accepted, and the null caption is recorded as "Error".
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    const auto calls = win32::testing::TakeMessageBoxes();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "LoadLibrary:\nfmifs.dll not found.");
    EXPECT_EQ(calls[0].caption, "Error FS 002");
    EXPECT_EQ(calls[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(calls[1].caption, "Error");
    // Taking the records empties them, so a second take returns nothing.
    EXPECT_TRUE(win32::testing::TakeMessageBoxes().empty());
}

TEST_F(MessageBoxes, DefaultButtonAnswersUnscriptedBoxes) {
    // With no script and no handler, the answer is the default button: the first button, or the
    // second with MB_DEFBUTTON2 (IDNO, IDCANCEL). MB_DEFBUTTON4 on a box with only two buttons
    // gives the first, IDOK.
    EXPECT_EQ(MessageBoxA(nullptr, "?", "", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "?", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "?", "", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "?", "", MB_OKCANCEL | MB_DEFBUTTON4), IDOK);
}

TEST_F(MessageBoxes, ScriptBeforeHandler) {
    int handled = 0;
    win32::testing::SetMessageBoxHandler([&](HWND, const char* text, const char*, UINT) {
        ++handled;
        return std::string(text) == "retry?" ? IDRETRY : IDCANCEL;
    });
    // The scripted IDNO answers the first box without calling the handler. Once the script is used
    // up the handler answers, so it runs once. Both boxes are recorded either way.
    win32::testing::ScriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(MessageBoxA(nullptr, "first", "", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "retry?", "", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(win32::testing::TakeMessageBoxes().size(), 2u);
}

}  // namespace
