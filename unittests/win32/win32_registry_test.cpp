// The registry functions on the machine's registry, and the machine's facts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"

namespace {

// The Run key path relative to HKEY_CURRENT_USER. It is used for both create and open, and it is
// joined to the root's name when the test looks the value up in the machine's registry directly.
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(Registry, CreateSetQueryDeleteRoundTrip) {
    // The machine is built from an empty builder, so the Run key does not exist yet and the create
    // below has to make it.
    sim::ScopedMachine machine(sim::MachineBuilder().Build());
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kRun, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    // The key was absent on the fresh machine, so the disposition reports a newly created key
    // rather than an opened one.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const char path[] = "C:\\Program Files\\Orventa.exe";
    // sizeof path counts the terminating NUL, so the stored size is the string length plus one.
    // That same count comes back from each query below.
    ASSERT_EQ(RegSetValueExA(key, "Orventa", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
              ERROR_SUCCESS);
    const DWORD number = 0x12345678;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The machine's registry is read under the full root-name path, with the value name in lower
    // case. A value stored as "Orventa" is found this way because value names match without regard
    // to case.
    EXPECT_EQ(sim::TheMachine().Reg().Get(std::string("HKEY_CURRENT_USER\\") + kRun, "orventa")->type, REG_SZ);

    // Opened again through a path of another case, one level at a time.
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\microsoft", 0, KEY_READ, &software), ERROR_SUCCESS);
    // The path is relative to the handle opened one level up, and the trailing backslash is
    // accepted.
    ASSERT_EQ(RegOpenKeyExA(software, "Windows\\CurrentVersion\\Run\\", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(software);

    DWORD type = 0, size = 0;
    // A null data pointer with a size pointer asks only for the type and the needed size. The
    // upper-case name still finds the value.
    ASSERT_EQ(RegQueryValueExA(key, "ORVENTA", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof path);
    char small[8];
    size = sizeof small;
    // Eight bytes cannot hold the stored string, so the call fails with ERROR_MORE_DATA and still
    // writes the needed size.
    EXPECT_EQ(RegQueryValueExA(key, "Orventa", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof path);
    char text[64];
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key, "Orventa", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, path);
    DWORD back = 0;
    size = sizeof back;
    ASSERT_EQ(RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(back, number);

    // A key opened for reading changes nothing.
    EXPECT_EQ(RegSetValueExA(key, "Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_ACCESS_DENIED);
    // Deleting a value is refused on a KEY_READ handle, just as setting one is.
    EXPECT_EQ(RegDeleteValueA(key, "Orventa"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    // KEY_SET_VALUE together with KEY_QUERY_VALUE is enough for both the deletes and the query
    // that follow.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Orventa"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Orventa"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "Orventa", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Once closed, the handle is no longer valid, so a second close fails instead of succeeding.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST(Registry, MissingKeysAndValuesOfTheDescription) {
    // Only the ProductOptions key given here exists on this machine, so any other path is missing.
    sim::ScopedMachine machine(
        sim::MachineBuilder()
            .RegistryText("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                          "WinNT")
            .Build());
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A handle value that no open returned is rejected as invalid rather than treated as missing.
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x1234), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    // A known error is set before the calls, so the check at the end can show that the registry
    // calls did not overwrite it.
    SetLastError(ERROR_CRC);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    char text[16];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "WinNT");
    // Six is the five characters of "WinNT" plus the NUL.
    EXPECT_EQ(size, 6u);
    RegCloseKey(key);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CRC));   // registry calls leave the last error alone
}

TEST(MachineFacts, LanguageNameAndFolders) {
    sim::ScopedMachine machine(sim::MachineBuilder()
                                   .UserLanguage(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN))
                                   .ComputerName("BENCH-7")
                                   .WindowsDirectory("D:\\WINNT")
                                   .Build());
    // MAKELANGID puts the sublanguage (1) above bit 10 and the primary language (0x11) below it,
    // which gives 0x0411.
    EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
    EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), LANG_JAPANESE);

    char name[16];
    // Four bytes cannot hold "BENCH-7" and its NUL. The call fails and sets size to 8, the space
    // needed including the terminator.
    DWORD size = 4;
    EXPECT_FALSE(GetComputerNameA(name, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 8u);
    size = sizeof name;
    EXPECT_TRUE(GetComputerNameA(name, &size));
    EXPECT_STREQ(name, "BENCH-7");
    // On success the size counts only the characters, so it is 7 without the NUL.
    EXPECT_EQ(size, 7u);

    char folder[32];
    EXPECT_EQ(GetWindowsDirectoryA(folder, sizeof folder), 8u);
    EXPECT_STREQ(folder, "D:\\WINNT");
    // A buffer of 8 cannot hold the 8 characters and the NUL, so the call returns 9, the size it
    // needs.
    EXPECT_EQ(GetWindowsDirectoryA(folder, 8), 9u);
    // The system directory is the Windows directory followed by "\system32", giving 8 + 9 = 17
    // characters.
    EXPECT_EQ(GetSystemDirectoryA(folder, sizeof folder), 17u);
    EXPECT_STREQ(folder, "D:\\WINNT\\system32");
}

}  // namespace
