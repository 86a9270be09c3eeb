// Last error per thread and the system message texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/win32/win32.h"

namespace {

std::string SystemText(DWORD number) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, number, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
                       nullptr);
    if (length == 0) return "<none>";
    std::string result(text, length);
    EXPECT_EQ(LocalFree(text), nullptr);
    return result;
}

TEST(LastError, BelongsToEachThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // The preset 99 shows that the read in the new thread ran and saw 0. The join before the
    // checks orders the thread's write of seenByOther before the main thread reads it.
    DWORD seenByOther = 99;
    std::thread other([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_CRC);
    });
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(LastError, SuccessLeavesItAndHelpersNeverTouchIt) {
    // No call below should produce this value, so seeing it afterwards proves that
    // QueryPerformanceCounter, GetLocalTime, GetTickCount and a successful FormatMessageA all left
    // the last error alone.
    SetLastError(ERROR_SEM_TIMEOUT);
    LARGE_INTEGER counter;
    SYSTEMTIME now;
    EXPECT_TRUE(QueryPerformanceCounter(&counter));
    GetLocalTime(&now);
    (void)GetTickCount();
    EXPECT_NE(SystemText(ERROR_CRC), "<none>");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
}

TEST(FormatMessage, SystemTextsOfTheErrorsTheSystemMeets) {
    const struct {
        DWORD number;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_READY, "The device is not ready."},
        {ERROR_CRC, "Data error (cyclic redundancy check)."},
        {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
        {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
        {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
        {ERROR_DISK_FULL, "There is not enough space on the disk."},
        {ERROR_INVALID_FUNCTION, "Incorrect function."},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
        {ERROR_SUCCESS, "The operation completed successfully."},
    };
    for (const auto& c : cases) {
        // Every system text ends in "\r\n". Streaming the number into the failure names the case
        // that differs.
        EXPECT_EQ(SystemText(c.number), std::string(c.text) + "\r\n") << c.number;
    }
}

TEST(FormatMessage, NumberWithoutTextFails) {
    // Cleared first, so the check below proves that FormatMessageA itself set
    // ERROR_MR_MID_NOT_FOUND for a number with no text.
    SetLastError(0);
    EXPECT_EQ(SystemText(0xDEAD), "<none>");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
}

TEST(FormatMessage, CallerBufferMustHoldTextAndNul) {
    const std::string expected = "Access is denied.\r\n";
    char buffer[64];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // Language 0 lets the system choose. The count returned leaves out the NUL.
    EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, sizeof buffer, nullptr),
              expected.size());
    EXPECT_EQ(std::string(buffer), expected);

    // "Access is denied.\r\n" is 19 characters. A buffer of exactly 19 leaves no room for the NUL,
    // so the call returns 0 and reports ERROR_INSUFFICIENT_BUFFER.
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, 0, buffer, static_cast<DWORD>(expected.size()),
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
