// OS: names, editions and version codes of the Windows versions, from GetVersionExA,
// GetProductInfo, GetNativeSystemInfo, the system metrics, the ProductOptions registry value and
// the version resource of the Media Center shell.
#include "discovery/Os.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

namespace {

// Whether kernel32.dll exports `name`. The library is always part of a Windows process; when the
// layer has not handed out its module yet, it is loaded for the look-up and released again.
bool KernelExports(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    bool loaded = false;
    if (kernel == nullptr) {
        kernel = LoadLibraryA("kernel32.dll");
        loaded = kernel != nullptr;
    }
    if (kernel == nullptr) return false;
    const bool found = GetProcAddress(kernel, name) != nullptr;
    // Only a reference taken by LoadLibraryA is released; a handle from GetModuleHandleA carries
    // no reference of its own, so `loaded` records which of the two calls supplied it.
    if (loaded) FreeLibrary(kernel);
    return found;
}

// The native processor architecture, or none (0xFFFF) when GetNativeSystemInfo is missing.
WORD NativeArchitecture() {
    // Without the export the answer is PROCESSOR_ARCHITECTURE_UNKNOWN, which matches neither AMD64
    // nor IA64, so IsX64 and IsIA64 both answer false.
    if (!KernelExports("GetNativeSystemInfo")) return PROCESSOR_ARCHITECTURE_UNKNOWN;
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture;
}

// The leading number part of a text: digits, at most one '.', digits ("2600.2180" of
// "2600.2180 (xpsp.040803-2158)").
std::string LeadingNumber(const std::string& text) {
    // Worked example: "5.1.2700" keeps '5', then the first '.', then '1'; the second '.' stops the
    // scan, giving "5.1". A text that starts with a letter or a space gives "".
    std::string out;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out += c;
        } else if (c == '.' && !point) {
            point = true;
            out += c;
        } else {
            break;
        }
    }
    // A number cut off right after its point, as in "12." or "12.x", loses the trailing point and
    // gives "12".
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// The edition of a Windows of version 6 or later, by its product type.
const char* ProductEdition(DWORD type) {
    // Indexed by product type: types 1 to 28 map by position, and the nullptr at index 0 gives no
    // edition for type 0.
    static const char* const kEditions[] = {
        nullptr,
        "Ultimate Edition",
        "Home Basic Edition",
        "Home Premium Edition",
        "Enterprise Edition",
        "Home Basic Edition N",
        "Business Edition",
        "Server Standard Edition (full installation)",
        "Datacenter Edition (Full installation)",
        "Small Business Server",
        "Enterprise Edition (Full installation)",
        "Starter Edition",
        "Datacenter Edition (Server Core installation)",
        "Server Standard Edition (core installation)",
        "Enterprise Edition (Server Core installation)",
        "Datacenter Enterprise Edition for Itanium-based Systems",
        "Business Edition N",
        "Web Server Edition",
        "Cluster Server Edition",
        "Home Server Edition",
        "Storage Server Express Edition",
        "Storage Server Standard Edition",
        "Storage Server Workgroup Edition",
        "Storage Server Enterprise Edition",
        "Server for Small Business Edition",
        "Small Business Server Premium Edition",
        "Home Premium Edition N",
        "Enterprise Edition N",
        "Ultimate Edition N",
    };
    // PRODUCT_UNLICENSED lies past the end of the table, so it is tested first. Any other type
    // from 29 up gives null, and the caller's edition then stays empty.
    if (type == PRODUCT_UNLICENSED) return "Unlicensed";
    if (type < sizeof kEditions / sizeof kEditions[0]) return kEditions[type];
    return nullptr;
}

// The edition of an NT version below 6 from the ProductOptions registry value (the extended
// version record being unavailable).
std::string RegistryEdition() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
                      &key) != 0) {
        return "";
    }
    char value[80] = {};
    // One byte less than the buffer is offered, so the zero-filled last byte keeps the value
    // terminated even when the registry fills the rest.
    DWORD size = sizeof value - 1;
    const LONG status = RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (status != 0) return "";
    const AnsiString type(value);
    // The comparisons ignore case. Any other product type, a failed open and a failed query all
    // give an empty edition.
    if (SameText(type, "WINNT")) return "Workstation";
    if (SameText(type, "LANMANNT")) return "Server";
    if (SameText(type, "SERVERNT")) return "Advanced Server";
    return "";
}

// The Windows directory, or "C:\WINDOWS" when it cannot be read.
std::string WindowsDirectory() {
    char folder[MAX_PATH + 1] = {};
    const UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    // GetWindowsDirectoryA returns 0 on failure and the needed size when the buffer is too small;
    // both cases take the fallback.
    if (n == 0 || n > MAX_PATH) return "C:\\WINDOWS";
    return folder;
}

}  // namespace

bool OS::IsX64() { return NativeArchitecture() == PROCESSOR_ARCHITECTURE_AMD64; }

bool OS::IsIA64() { return NativeArchitecture() == PROCESSOR_ARCHITECTURE_IA64; }

int OS::GetFileVersion(const std::string& path, std::string& versionText) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    // A size of 0 means no readable version resource; `versionText` is then left untouched.
    if (size == 0) return 0;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return 0;

    // The fixed file information is asked for and not used further.
    LPVOID fixed = nullptr;
    UINT fixedLength = 0;
    VerQueryValueA(block.data(), "\\", &fixed, &fixedLength);

    // Each query is checked: a resource without a translation or without a FileVersion text
    // gives no text, rather than a read through an unset pointer.
    std::string text;
    LPVOID translation = nullptr;
    UINT translationLength = 0;
    // At least 4 bytes are needed for the first language and code-page pair, two WORDs that name
    // the string table holding FileVersion.
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &translationLength) &&
        translation != nullptr && translationLength >= 4) {
        WORD pair[2];
        std::memcpy(pair, translation, sizeof pair);
        char subBlock[64];
        std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04X%04X\\%s", static_cast<unsigned>(pair[0]),
                      static_cast<unsigned>(pair[1]), "FileVersion");
        LPVOID value = nullptr;
        UINT valueLength = 0;
        if (VerQueryValueA(block.data(), subBlock, &value, &valueLength) && value != nullptr) {
            const char* characters = static_cast<const char*>(value);
            // strnlen stops at the reported length, so a value without a terminating zero is not
            // read past its block.
            text.assign(characters, strnlen(characters, valueLength));
        }
    }
    // `versionText` is overwritten here even when empty, so a resource without a FileVersion text
    // clears what the caller passed in.
    versionText = text;
    if (text.empty()) return 0;

    // The leading decimal number times 100, truncated: whole part and the first two decimals.
    const std::string number = LeadingNumber(text);
    const size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    std::string decimals = point == std::string::npos ? "" : number.substr(point + 1);
    decimals = (decimals + "00").substr(0, 2);
    // The digits are accumulated in a long long before the final cast to int.
    long long result = 0;
    for (char c : whole) result = result * 10 + (c - '0');
    result = result * 100 + (decimals[0] - '0') * 10 + (decimals[1] - '0');
    return static_cast<int>(result);
}

void OS::GetOSName(std::string& fullName, std::string& shortName, std::string& processor, int& versionCode) {
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    // The extended record is tried first. Systems that reject its size are asked again with the
    // basic size, and `extended` then stays false, which sends the edition lookup to the registry.
    bool extended = GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)) != FALSE;
    if (!extended) {
        std::memset(&info, 0, sizeof info);
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info))) return;
    }
    const int major = static_cast<int>(info.dwMajorVersion);
    const int minor = static_cast<int>(info.dwMinorVersion);
    const std::string versionText = Format("%d.%d", major, minor).str();

    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        // Only the low 16 bits are taken as the build. Example: minor 10 with build 2222 gives
        // "Windows 98 SE [4.10 Build 2222]" and code 1.
        const int build = static_cast<int>(info.dwBuildNumber & 0xFFFF);
        std::string name;
        // Codes on 9x: Windows 95 variants 0, Windows 98 variants and unknown minors 1, Me 2. Only
        // `fullName` and `versionCode` are set on this path.
        int code = 1;
        if (minor == 0) {
            code = 0;
            if (build >= 1214) {
                name = "Windows 95 OSR2.5";
            } else if (build == 1212 || build == 1213) {
                name = "Windows 95 OSR2.1";
            } else if (build == 1111) {
                name = "Windows 95 OSR2";
            } else {
                name = "Windows 95";
            }
        } else if (minor == 10) {
            if (build >= 2222) {
                name = "Windows 98 SE";
            } else if (build >= 2000) {
                name = "Windows 98 SP1";
            } else {
                name = "Windows 98";
            }
        } else if (minor == 90) {
            name = "Windows Me";
            code = 2;
        } else {
            name = "Windows 9x";
        }
        fullName = Format("%s [%s Build %s]", name, versionText, Format("%d", build)).str();
        versionCode = code;
        return;
    }
    // Any platform id other than 9x and NT returns with nothing set.
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return;

    // Name and code by version.
    const bool workstation = info.wProductType == VER_NT_WORKSTATION;
    std::string name;
    // Codes on NT: NT3 and NT4 3, 2000 4, XP 5 (raised to 6 or 7 by the service pack below), the
    // 2003 family 8, Vista 9, Server 2008 and 2008 R2 10, Windows 7 11, Windows 8 13, Server 2012
    // and 6.3 or later 99.
    int code = 3;
    if (major == 3) {
        name = Format("Windows NT3.%d", minor).str();
    } else if (major == 4 && minor == 0) {
        name = "Windows NT4";
    } else if (major == 5 && minor == 0) {
        name = "Windows 2000";
        code = 4;
    } else if (major == 5 && minor == 1) {
        name = "Windows XP";
        code = 5;
    } else if (major == 5 && minor == 2) {
        if (GetSystemMetrics(SM_SERVERR2) != 0) {
            name = "Windows Server 2003 R2";
            code = 8;
        } else if (info.wSuiteMask == VER_SUITE_STORAGE_SERVER) {
            name = "Windows Storage Server 2003";
            code = 8;
        } else if (workstation && IsX64()) {
            name = "Windows XP";
            code = 5;
        } else {
            name = "Windows Server 2003";
            code = 8;
        }
    } else if (major == 6 && minor == 0) {
        name = workstation ? "Windows Vista" : "Windows Server 2008";
        code = workstation ? 9 : 10;
    } else if (major == 6 && minor == 1) {
        name = workstation ? "Windows 7" : "Windows Server 2008 R2";
        code = workstation ? 11 : 10;
    } else if (major == 6 && minor == 2) {
        name = workstation ? "Windows 8" : "Windows Server 2012";
        code = workstation ? 13 : 99;
    } else if (major >= 6 && minor >= 3) {
        name = Format("Windows %d.%d", major, minor).str();
        code = 99;
    } else {
        name = Format("Windows NT %d.%d", major, minor).str();
        code = 3;
    }

    // Edition.
    std::string edition;
    // Three sources of the edition: the suite mask for NT below 6 with the extended record, the
    // registry for NT below 6 without it, and GetProductInfo for 6 and up. Version 4 with the
    // extended record matches neither inner branch, so its edition stays empty.
    if (major < 6 && extended) {
        const WORD suite = info.wSuiteMask;
        if (major == 5 && minor == 0) {
            if (workstation) {
                edition = "Professional";
            } else if (info.wProductType == VER_NT_SERVER) {
                if (suite & VER_SUITE_DATACENTER) {
                    edition = "DataCenter Server";
                } else if (suite & VER_SUITE_ENTERPRISE) {
                    edition = "Advanced Server";
                } else {
                    edition = "Server";
                }
            }
        } else if (major == 5 && (minor == 1 || minor == 2)) {
            if (suite & VER_SUITE_PERSONAL) {
                edition = "Home Edition";
            } else if (suite & VER_SUITE_DATACENTER) {
                edition = "Datacenter Edition";
            } else if (suite & VER_SUITE_ENTERPRISE) {
                edition = "Enterprise Edition";
            } else if (suite & VER_SUITE_BLADE) {
                edition = "Web Edition";
            } else if (workstation) {
                edition = "Professional";
            }
            // The Media Center check runs after the suite tests and replaces any edition they set;
            // Tablet PC is only considered when this check fails.
            if (GetSystemMetrics(SM_MEDIACENTER) != 0) {
                std::string shell;
                // Only the text is used here. If the shell cannot be read, `shell` stays empty and
                // fails the "5.1" test.
                GetFileVersion(WindowsDirectory() + "\\ehome\\ehshell.exe", shell);
                if (shell.compare(0, 3, "5.1") == 0) {
                    const size_t at = shell.find("5.1.");
                    if (at != std::string::npos) shell.erase(at, 4);
                    double number = 0;
                    TryStrToFloat(LeadingNumber(shell), number);
                    // Worked example: "5.1.2600.2180" loses its "5.1." and becomes "2600.2180",
                    // which is 2600.218. That is above 2600.12 and at most 2600.25, so the edition
                    // is "Media Center 2004".
                    const char* year = number <= 2600.12 ? "2002" : number <= 2600.25 ? "2004" : "2005";
                    edition = std::string("Media Center ") + year;
                }
            } else if (GetSystemMetrics(SM_TABLETPC) != 0) {
                edition = "Tablet PC";
            }
        }
    } else if (major < 6) {
        edition = RegistryEdition();
    } else if (KernelExports("GetProductInfo")) {
        DWORD type = 0;
        if (GetProductInfo(info.dwMajorVersion, info.dwMinorVersion, 0, 0, &type)) {
            if (const char* text = ProductEdition(type)) edition = text;
        }
    }

    // Service pack: its first "Service Pack " becomes "SP".
    std::string servicePack(info.szCSDVersion, strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
    const size_t at = servicePack.find("Service Pack ");
    // 13 is the length of "Service Pack ", so "Service Pack 3" becomes "SP3".
    if (at != std::string::npos) servicePack.replace(at, 13, "SP");
    if (code == 5 && !servicePack.empty()) {
        // A '2' anywhere in the text is tested before a '3', so code 5 becomes 6 for "SP2" and 7
        // for "SP3"; other texts leave it at 5.
        if (servicePack.find('2') != std::string::npos) {
            code = 6;
        } else if (servicePack.find('3') != std::string::npos) {
            code = 7;
        }
    }

    const std::string buildText = Format("%d", static_cast<int>(info.dwBuildNumber)).str();
    // Each of IsX64 and IsIA64 repeats the kernel32 lookup. Example output: "Windows XP
    // Professional SP3 [5.1 Build 2600] (x86)".
    const std::string processorText = IsX64() ? "x64" : IsIA64() ? "IA64" : "x86";
    if (!servicePack.empty()) {
        fullName = Format("%s %s %s [%s Build %s] (%s)", name, edition, servicePack, versionText, buildText,
                          processorText).str();
        shortName = Format("%s %s %s [%s Build %s]", name, edition, servicePack, versionText, buildText).str();
    } else {
        fullName = Format("%s %s [%s Build %s] (%s)", name, edition, versionText, buildText, processorText).str();
        shortName = Format("%s %s [%s Build %s]", name, edition, versionText, buildText).str();
    }
    processor = processorText;
    versionCode = code;
}
