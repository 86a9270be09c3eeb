// OS: the description of the running Windows version. A full text with edition, service pack,
// version, build and processor, the same text without the processor, the processor text alone,
// and the OS version code that every drive record carries and every drive operation receives.
#pragma once

#include <string>

class OS {
public:
    // Fills, in this order, the full name, the short name, the processor text and the OS version
    // code. On Windows 9x only the full name and the code are set; the other two are left as
    // they were. When the version cannot be read at all, nothing is set.
    void GetOSName(std::string& fullName, std::string& shortName, std::string& processor, int& versionCode);

    // The native processor architecture: 9 (x64) and 6 (IA64). GetNativeSystemInfo is looked up
    // in kernel32.dll at each call; without it both answer false.
    bool IsX64();
    bool IsIA64();

    // The FileVersion text of a file's version resource into `versionText`; the result is the
    // text's leading decimal number times 100 (truncated), 0 when there is no text. When the
    // resource cannot be read, the result is 0 and `versionText` is left as it was.
    int GetFileVersion(const std::string& path, std::string& versionText);
};
