// Version and system information for a few versions of Windows: GetVersionExA with the plain and
// the extended record, GetVersion, GetProductInfo, the native system information, the metrics,
// the ProductOptions value, file version resources and text conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"

namespace {

// Builds the simulated version record for one machine. The platform id follows the major and minor
// numbers, and the service-pack number is taken from the service-pack text. Without an
// architecture argument the machine is x64.
sim::VersionInfo Version(uint32_t major, uint32_t minor, uint32_t build, const char* servicePack, uint8_t productType,
                         uint16_t suite, const char* architecture = "x64") {
    sim::VersionInfo v;
    v.major = major;
    v.minor = minor;
    v.build = build;
    // Only major 4 with minor 10 or more counts as the Windows platform. 4.10 gets
    // VER_PLATFORM_WIN32_WINDOWS, while 4.0 gets the NT platform like every later version.
    v.platformId = (major == 4 && minor >= 10) ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
    v.servicePack = servicePack;
    v.servicePackMajor = sim::ServicePackNumber(servicePack);
    v.productType = productType;
    v.suiteMask = suite;
    v.architecture = architecture;
    return v;
}

TEST(SysInfo, GetVersionExForSeveralVersions) {
    sim::ScopedVirtualClock clock;
    const struct {
        sim::VersionInfo version;
        // False for the 4.10 case and for 4.0 with Service Pack 5. Those machines reject the
        // extended record's size, and the loop then checks ERROR_INSUFFICIENT_BUFFER instead of
        // its fields.
        bool extended;        // the extended record is taken
        // The reported build differs from the plain build only for 4.10. There it holds the
        // version in the high word and the build in the low word: 0x040A08AE is 4.10 with build
        // 0x08AE = 2222.
        DWORD build;          // as reported
        // GetVersion packs the major version into the low byte, the minor into the next byte and
        // the build into the high word. For example, 0x05650004 is 4.0 with build 0x0565 = 1381.
        // For 4.10 the high bit is set and the build is 0, giving 0x80000A04.
        DWORD getVersion;
    } cases[] = {
        {Version(4, 10, 2222, " A", 0, 0, "x86"), false, 0x040A08AE, 0x80000A04},
        {Version(4, 0, 1381, "Service Pack 5", 1, 0, "x86"), false, 1381, 0x05650004},
        {Version(4, 0, 1381, "Service Pack 6", 1, 0, "x86"), true, 1381, 0x05650004},
        {Version(5, 1, 2600, "Service Pack 3", 1, VER_SUITE_SINGLEUSERTS, "x86"), true, 2600, 0x0A280105},
        {Version(5, 2, 3790, "Service Pack 2", 3, VER_SUITE_STORAGE_SERVER, "x86"), true, 3790, 0x0ECE0205},
        {Version(6, 1, 7601, "Service Pack 1", 1, VER_SUITE_SINGLEUSERTS), true, 7601, 0x1DB10106},
        {Version(10, 0, 19045, "", 1, VER_SUITE_SINGLEUSERTS), true, 19045, 0x4A65000A},
    };
    for (const auto& c : cases) {
        sim::ScopedMachine machine(sim::MachineBuilder().Windows(c.version).Build());
        OSVERSIONINFOA plain{};
        plain.dwOSVersionInfoSize = sizeof plain;
        ASSERT_TRUE(GetVersionExA(&plain)) << c.version.major << "." << c.version.minor;
        EXPECT_EQ(plain.dwMajorVersion, c.version.major);
        EXPECT_EQ(plain.dwMinorVersion, c.version.minor);
        EXPECT_EQ(plain.dwBuildNumber, c.build);
        EXPECT_EQ(plain.dwPlatformId, c.version.platformId);
        EXPECT_EQ(std::string(plain.szCSDVersion), c.version.servicePack);
        EXPECT_EQ(GetVersion(), c.getVersion) << c.version.major << "." << c.version.minor;

        OSVERSIONINFOEXA ex{};
        ex.dwOSVersionInfoSize = sizeof ex;
        // The extended record goes through the plain pointer type. GetVersionExA tells the two
        // records apart only by dwOSVersionInfoSize.
        EXPECT_EQ(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)) != FALSE, c.extended);
        if (!c.extended) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            continue;
        }
        EXPECT_EQ(ex.wServicePackMajor, c.version.servicePackMajor);
        EXPECT_EQ(ex.wSuiteMask, c.version.suiteMask);
        EXPECT_EQ(ex.wProductType, c.version.productType);
        EXPECT_EQ(ex.dwBuildNumber, c.build);
    }
    sim::ScopedMachine machine(sim::MachineBuilder().Build());
    OSVERSIONINFOA odd{};
    // 150 matches neither record's size, so even a default machine refuses it.
    odd.dwOSVersionInfoSize = 150;
    EXPECT_FALSE(GetVersionExA(&odd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(SysInfo, ProductInfoAndTheProductOptionsValue) {
    sim::ScopedVirtualClock clock;
    {
        sim::ScopedMachine machine(sim::Machine::Default());
        DWORD type = 0;
        // The default machine reports 6.1 as a Professional product.
        ASSERT_TRUE(GetProductInfo(6, 1, 0, 0, &type));
        EXPECT_EQ(type, PRODUCT_PROFESSIONAL);
        // A query for a version below 6 still succeeds, but it yields PRODUCT_UNDEFINED.
        ASSERT_TRUE(GetProductInfo(5, 1, 0, 0, &type));
        EXPECT_EQ(type, PRODUCT_UNDEFINED);
        // Without an output pointer the call fails.
        EXPECT_FALSE(GetProductInfo(6, 1, 0, 0, nullptr));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                                KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        char value[32] = {};
        DWORD size = sizeof value;
        ASSERT_EQ(RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(value, "WinNT");
        RegCloseKey(key);
    }
    sim::VersionInfo ultimate = Version(6, 1, 7601, "Service Pack 1", 1, VER_SUITE_SINGLEUSERTS);
    // productInfo overrides the product type that GetProductInfo reports for this machine.
    ultimate.productInfo = PRODUCT_ULTIMATE;
    sim::ScopedMachine machine(sim::MachineBuilder().Windows(ultimate).Build());
    DWORD type = 0;
    ASSERT_TRUE(GetProductInfo(6, 1, 0, 0, &type));
    EXPECT_EQ(type, PRODUCT_ULTIMATE);
}

TEST(SysInfo, NativeSystemInformationAndMetrics) {
    sim::ScopedVirtualClock clock;
    const struct {
        const char* architecture;
        WORD processor;
        DWORD type, page;
    } cases[] = {
        {"x64", PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_AMD_X8664, 4096},
        {"x86", PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_PENTIUM, 4096},
        {"ia64", PROCESSOR_ARCHITECTURE_IA64, PROCESSOR_INTEL_IA64, 8192},
    };
    for (const auto& c : cases) {
        sim::VersionInfo v;
        v.architecture = c.architecture;
        sim::ScopedMachine machine(sim::MachineBuilder().Windows(v).Build());
        SYSTEM_INFO info;
        // Filling with 0xAB makes any field that GetNativeSystemInfo leaves unwritten fail the
        // checks below.
        std::memset(&info, 0xAB, sizeof info);
        GetNativeSystemInfo(&info);
        EXPECT_EQ(info.wProcessorArchitecture, c.processor) << c.architecture;
        EXPECT_EQ(info.dwProcessorType, c.type) << c.architecture;
        // The page size follows the architecture: 8192 for ia64 and 4096 for the other two.
        EXPECT_EQ(info.dwPageSize, c.page);
        // Without SystemFacts the machine has four processors. The active mask carries one bit per
        // processor, so four processors give 0xF.
        EXPECT_EQ(info.dwNumberOfProcessors, 4u);
        EXPECT_EQ(info.dwActiveProcessorMask, 0xFu);
        EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    }
    sim::SystemFacts facts;
    facts.processors = 2;
    // Only the metrics set in this map take these values. SM_TABLETPC, which is not set, reads 0.
    facts.metrics[SM_MEDIACENTER] = 1;
    facts.metrics[SM_SERVERR2] = 3;
    facts.metrics[SM_CXSCREEN] = 1024;
    sim::ScopedMachine machine(sim::MachineBuilder().System(facts).Build());
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, 2u);
    // Two processors give the mask 0x3.
    EXPECT_EQ(info.dwActiveProcessorMask, 0x3u);
    EXPECT_EQ(GetSystemMetrics(SM_MEDIACENTER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 3);
    EXPECT_EQ(GetSystemMetrics(SM_TABLETPC), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    // SM_CYSCREEN is not set in the facts, yet it reads 1080.
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    // wow starts as TRUE, so the FALSE check proves that IsWow64Process wrote it.
    BOOL wow = TRUE;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow));
    EXPECT_FALSE(wow);
}

// kernel32.dll is there from the start; the functions looked up in it are the real ones, as far
// as the machine's kernel32.dll exports them.
TEST(SysInfo, Kernel32LookupsGiveCallableFunctions) {
    sim::ScopedVirtualClock clock;
    {
        sim::ScopedMachine machine(sim::Machine::Default());
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        ASSERT_NE(kernel, nullptr);
        using NativeInfo = void(WINAPI*)(LPSYSTEM_INFO);
        // GetProcAddress's result is cast first to a plain function-pointer type, then to the real
        // signature.
        auto native = reinterpret_cast<NativeInfo>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetNativeSystemInfo")));
        ASSERT_NE(native, nullptr);
        SYSTEM_INFO info{};
        native(&info);
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
        using ProductInfo = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
        auto product = reinterpret_cast<ProductInfo>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetProductInfo")));
        ASSERT_NE(product, nullptr);
        DWORD type = 0;
        EXPECT_TRUE(product(6, 1, 0, 0, &type));
        EXPECT_EQ(type, PRODUCT_PROFESSIONAL);
    }
    // An older kernel32.dll without the two functions.
    sim::Library old{"kernel32.dll", {"GetVersionExA"}, 0, false};
    // This machine runs 5.1 and replaces kernel32.dll with a library that exports only
    // GetVersionExA.
    sim::ScopedMachine machine(sim::MachineBuilder().Version(5, 1, 2600, "Service Pack 2").Library(old).Build());
    // The upper-case module name still finds the library.
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "GetNativeSystemInfo"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "GetProductInfo"), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "GetVersionExA"), nullptr);
}

TEST(SysInfo, FileVersionResources) {
    sim::ScopedVirtualClock clock;
    sim::SystemFacts facts;
    sim::FileVersionPlan shell;
    shell.path = "C:\\WINDOWS\\ehome\\ehshell.exe";
    const uint16_t version[4] = {5, 1, 2600, 2180};
    // The four words give dwFileVersionMS = 5 << 16 | 1 = 0x00050001 and dwFileVersionLS = 2600 <<
    // 16 | 2180.
    std::copy(version, version + 4, shell.version);
    shell.fileVersionText = "5.1.2600.2180 (xpsp_sp2_rtm.040803-2158)";
    facts.fileVersions.push_back(shell);
    sim::ScopedMachine machine(
        sim::MachineBuilder().Version(5, 1, 2600, "Service Pack 2").System(facts).Volume('C').Build());

    // handle starts at 7, so the size query is seen to set it to 0.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeA("c:\\windows\\EHOME\\ehshell.exe", &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoA("C:/WINDOWS/ehome/ehshell.exe", 0, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed VS_FIXEDFILEINFO block.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00050001u);
    EXPECT_EQ(fixed.dwFileVersionLS, (2600u << 16) | 2180u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, value, 4);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);
    char sub[64];
    // The translation pair 0x0409 and 1252 (0x04E4) gives the path
    // "\\StringFileInfo\\040904E4\\FileVersion".
    std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04X%04X\\%s", translation[0], translation[1], "FileVersion");
    ASSERT_TRUE(VerQueryValueA(block.data(), sub, &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "5.1.2600.2180 (xpsp_sp2_rtm.040803-2158)");
    // The returned length counts the terminating zero.
    EXPECT_EQ(length, std::strlen(static_cast<const char*>(value)) + 1);
    // Only FileVersion text is planned for this file, so CompanyName is not found.
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\CompanyName", &value, &length));
    // A language and code page missing from the Translation list finds nothing.
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\04070000\\FileVersion", &value, &length));

    // A file that is not there, and one without a version resource.
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\WINDOWS\\nothere.exe", &handle), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A file holding only "MZ" exists on the volume but has no version resource.
    std::ofstream(machine->FindVolume('C')->Folder() / "plain.exe") << "MZ";
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\plain.exe", &handle), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_FALSE(GetFileVersionInfoA("C:\\plain.exe", 0, size, block.data()));
}

TEST(SysInfo, TextConversion) {
    // The three characters are 'a', the euro sign and a CJK ideograph.
    const char16_t wide[] = u"a\u20AC\u4E2D";
    BOOL usedDefault = FALSE;
    // With no output buffer the call returns the needed size. A count of -1 includes the
    // terminator: 1 + 1 + 1 + 1 = 4.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide), -1, nullptr, 0, nullptr, nullptr), 4);
    char ansi[8] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide), -1, ansi, sizeof ansi, nullptr, &usedDefault), 4);
    // In the ANSI code page the euro sign becomes 0x80. The ideograph has no mapping, so it
    // becomes '?', and usedDefault is set.
    EXPECT_EQ(std::string(ansi), "a\x80?");
    EXPECT_TRUE(usedDefault);
    char utf8[16] = {};
    // A count of 3 leaves out the terminator. The result is 1 + 3 + 3 = 7 bytes, and the zeroed
    // buffer supplies the end of the string.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(wide), 3, utf8, sizeof utf8, nullptr, nullptr), 7);
    EXPECT_EQ(std::string(utf8), "a\xE2\x82\xAC\xE4\xB8\xAD");
    // A 3-byte buffer is one byte short of the 4 needed, so nothing is converted.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(wide), -1, ansi, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    WCHAR back[8] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80\x81z", 3, back, 8), 3);
    EXPECT_EQ(back[0], 0x20AC);
    // 0x81 has no mapping of its own and comes back as 0x0081.
    EXPECT_EQ(back[1], 0x0081);
    EXPECT_EQ(back[2], u'z');
    // With -1 the terminator is converted too. Three bytes make the ideograph, 0xFF makes U+FFFD
    // and the terminator makes a third character, so the result is 3.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE4\xB8\xAD\xFF", -1, back, 8), 3);
    EXPECT_EQ(back[0], 0x4E2D);
    EXPECT_EQ(back[1], 0xFFFD);   // an invalid byte
    EXPECT_EQ(back[2], 0);
    // A null source with a nonzero count fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, back, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
