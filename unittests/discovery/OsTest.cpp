// OS: names, editions, service packs, processors and version codes for each row of the version
// table, the registry edition when the extended record is refused, Media Center and Tablet PC,
// missing kernel32 exports, and file version texts.
#include <gtest/gtest.h>

#include "discovery/Os.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"

namespace {

// Each parameter fills one field of the version record, and servicePackMajor is derived from the
// text. Callers that pass only the platform and version numbers get a workstation product type,
// suite 0x0100, product info 0x30 and an x64 architecture.
sim::VersionInfo Version(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build, const std::string& sp = "",
                         uint8_t productType = 1, uint16_t suite = 0x0100, uint32_t productInfo = 0x30,
                         const std::string& architecture = "x64") {
    sim::VersionInfo v;
    v.platformId = platform;
    v.major = major;
    v.minor = minor;
    v.build = build;
    v.servicePack = sp;
    v.servicePackMajor = sim::ServicePackNumber(sp);
    v.productType = productType;
    v.suiteMask = suite;
    v.productInfo = productInfo;
    v.architecture = architecture;
    return v;
}

struct Named {
    std::string full, shortName, processor;
    // Starting at -1 means a GetOSName call that leaves the code unset shows up as a mismatch
    // against every expected code.
    int code = -1;
};

// The machine is installed only for the length of this call, so OS() is queried while it is
// current and is removed before the result is returned.
Named Describe(sim::MachineBuilder builder) {
    sim::ScopedMachine machine(builder.Build());
    Named n;
    OS().GetOSName(n.full, n.shortName, n.processor, n.code);
    return n;
}

struct Row {
    const char* what;
    sim::VersionInfo version;
    const char* full;
    const char* shortName;
    const char* processor;
    int code;
};

TEST(Os, EveryRowOfTheVersionTable) {
    sim::ScopedVirtualClock clock;
    const uint32_t k9x = 1, kNt = 2;
    // Rows with the 9x platform expect empty short names and processors. An empty edition leaves
    // two blanks in the name, as in "Windows 8  [6.2 Build 9200]". The code can depend on the
    // service pack: build 2600 gives 5 with no pack, 6 with SP2 and 7 with SP3. Suite 0x2000 alone
    // names Storage Server, while 0x2400 falls to Web Edition. Product info 0xABCDABCD renders as
    // "Unlicensed". Version 10.0 is named "Windows NT 10.0" with code 3, and 6.2 servers and 6.3
    // get 99.
    const Row rows[] = {
        {"95", Version(k9x, 4, 0, 950), "Windows 95 [4.0 Build 950]", "", "", 0},
        {"95 OSR2", Version(k9x, 4, 0, 1111), "Windows 95 OSR2 [4.0 Build 1111]", "", "", 0},
        {"95 OSR2.1", Version(k9x, 4, 0, 1212), "Windows 95 OSR2.1 [4.0 Build 1212]", "", "", 0},
        {"95 OSR2.5", Version(k9x, 4, 0, 1214), "Windows 95 OSR2.5 [4.0 Build 1214]", "", "", 0},
        {"98", Version(k9x, 4, 10, 1998), "Windows 98 [4.10 Build 1998]", "", "", 1},
        {"98 SP1", Version(k9x, 4, 10, 2000), "Windows 98 SP1 [4.10 Build 2000]", "", "", 1},
        {"98 SE", Version(k9x, 4, 10, 2222), "Windows 98 SE [4.10 Build 2222]", "", "", 1},
        {"Me", Version(k9x, 4, 90, 3000), "Windows Me [4.90 Build 3000]", "", "", 2},
        {"other 9x", Version(k9x, 4, 50, 1), "Windows 9x [4.50 Build 1]", "", "", 1},
        {"NT 3.51", Version(kNt, 3, 51, 1057, "", 1, 0, 0, "x86"), "Windows NT3.51  [3.51 Build 1057] (x86)",
         "Windows NT3.51  [3.51 Build 1057]", "x86", 3},
        {"NT 4 SP6", Version(kNt, 4, 0, 1381, "Service Pack 6", 1, 0, 0, "x86"),
         "Windows NT4  SP6 [4.0 Build 1381] (x86)", "Windows NT4  SP6 [4.0 Build 1381]", "x86", 3},
        {"2000 Datacenter", Version(kNt, 5, 0, 2195, "Service Pack 4", 3, 0x80, 0, "x86"),
         "Windows 2000 DataCenter Server SP4 [5.0 Build 2195] (x86)", "Windows 2000 DataCenter Server SP4 [5.0 Build 2195]",
         "x86", 4},
        {"2000 Professional", Version(kNt, 5, 0, 2195, "", 1, 0, 0, "x86"),
         "Windows 2000 Professional [5.0 Build 2195] (x86)", "Windows 2000 Professional [5.0 Build 2195]", "x86", 4},
        // A domain controller (product type 2) is a server: no edition of its own on 2000.
        {"2000 domain controller", Version(kNt, 5, 0, 2195, "Service Pack 4", 2, 0x80, 0, "x86"),
         "Windows 2000  SP4 [5.0 Build 2195] (x86)", "Windows 2000  SP4 [5.0 Build 2195]", "x86", 4},
        {"XP", Version(kNt, 5, 1, 2600, "", 1, 0x100, 0, "x86"), "Windows XP Professional [5.1 Build 2600] (x86)",
         "Windows XP Professional [5.1 Build 2600]", "x86", 5},
        {"XP SP2", Version(kNt, 5, 1, 2600, "Service Pack 2", 1, 0x100, 0, "x86"),
         "Windows XP Professional SP2 [5.1 Build 2600] (x86)", "Windows XP Professional SP2 [5.1 Build 2600]", "x86", 6},
        {"XP SP3 Home", Version(kNt, 5, 1, 2600, "Service Pack 3", 1, 0x300, 0, "x86"),
         "Windows XP Home Edition SP3 [5.1 Build 2600] (x86)", "Windows XP Home Edition SP3 [5.1 Build 2600]", "x86", 7},
        {"XP x64", Version(kNt, 5, 2, 3790, "", 1, 0x100, 0, "x64"), "Windows XP Professional [5.2 Build 3790] (x64)",
         "Windows XP Professional [5.2 Build 3790]", "x64", 5},
        {"Server 2003", Version(kNt, 5, 2, 3790, "Service Pack 1", 3, 0x2, 0, "x86"),
         "Windows Server 2003 Enterprise Edition SP1 [5.2 Build 3790] (x86)",
         "Windows Server 2003 Enterprise Edition SP1 [5.2 Build 3790]", "x86", 8},
        {"Storage Server 2003", Version(kNt, 5, 2, 3790, "", 3, 0x2000, 0, "x86"),
         "Windows Storage Server 2003  [5.2 Build 3790] (x86)", "Windows Storage Server 2003  [5.2 Build 3790]", "x86", 8},
        {"storage suite with another bit", Version(kNt, 5, 2, 3790, "", 3, 0x2400, 0, "x86"),
         "Windows Server 2003 Web Edition [5.2 Build 3790] (x86)", "Windows Server 2003 Web Edition [5.2 Build 3790]",
         "x86", 8},
        {"Vista", Version(kNt, 6, 0, 6002, "Service Pack 2", 1, 0x100, 3), "Windows Vista Home Premium Edition SP2 [6.0 Build 6002] (x64)",
         "Windows Vista Home Premium Edition SP2 [6.0 Build 6002]", "x64", 9},
        {"Server 2008", Version(kNt, 6, 0, 6001, "Service Pack 1", 3, 0x10, 7),
         "Windows Server 2008 Server Standard Edition (full installation) SP1 [6.0 Build 6001] (x64)",
         "Windows Server 2008 Server Standard Edition (full installation) SP1 [6.0 Build 6001]", "x64", 10},
        {"7 Ultimate", Version(kNt, 6, 1, 7601, "Service Pack 1", 1, 0x100, 1),
         "Windows 7 Ultimate Edition SP1 [6.1 Build 7601] (x64)", "Windows 7 Ultimate Edition SP1 [6.1 Build 7601]", "x64",
         11},
        {"Server 2008 R2", Version(kNt, 6, 1, 7600, "", 3, 0x10, 0xABCDABCD),
         "Windows Server 2008 R2 Unlicensed [6.1 Build 7600] (x64)", "Windows Server 2008 R2 Unlicensed [6.1 Build 7600]",
         "x64", 10},
        {"Server 2003 domain controller", Version(kNt, 5, 2, 3790, "Service Pack 2", 2, 0x2, 0, "x64"),
         "Windows Server 2003 Enterprise Edition SP2 [5.2 Build 3790] (x64)",
         "Windows Server 2003 Enterprise Edition SP2 [5.2 Build 3790]", "x64", 8},
        {"Server 2008 R2 domain controller", Version(kNt, 6, 1, 7601, "Service Pack 1", 2, 0x10, 7),
         "Windows Server 2008 R2 Server Standard Edition (full installation) SP1 [6.1 Build 7601] (x64)",
         "Windows Server 2008 R2 Server Standard Edition (full installation) SP1 [6.1 Build 7601]", "x64", 10},
        {"8 without an edition row", Version(kNt, 6, 2, 9200, "", 1, 0x100, 0x30), "Windows 8  [6.2 Build 9200] (x64)",
         "Windows 8  [6.2 Build 9200]", "x64", 13},
        {"Server 2012", Version(kNt, 6, 2, 9200, "", 3, 0x10, 8),
         "Windows Server 2012 Datacenter Edition (Full installation) [6.2 Build 9200] (x64)",
         "Windows Server 2012 Datacenter Edition (Full installation) [6.2 Build 9200]", "x64", 99},
        {"6.3", Version(kNt, 6, 3, 9600, "", 1, 0x100, 4), "Windows 6.3 Enterprise Edition [6.3 Build 9600] (x64)",
         "Windows 6.3 Enterprise Edition [6.3 Build 9600]", "x64", 99},
        {"10.0", Version(kNt, 10, 0, 19045, "", 1, 0x100, 0x30), "Windows NT 10.0  [10.0 Build 19045] (x64)",
         "Windows NT 10.0  [10.0 Build 19045]", "x64", 3},
        {"Itanium", Version(kNt, 5, 2, 3790, "", 3, 0x80, 0, "ia64"),
         "Windows Server 2003 Datacenter Edition [5.2 Build 3790] (IA64)",
         "Windows Server 2003 Datacenter Edition [5.2 Build 3790]", "IA64", 8},
    };
    // Every row goes through Describe, so each gets its own machine and no row sees another row's
    // state.
    for (const Row& row : rows) {
        const Named n = Describe(sim::MachineBuilder().Windows(row.version));
        EXPECT_EQ(n.full, row.full) << row.what;
        EXPECT_EQ(n.shortName, row.shortName) << row.what;
        EXPECT_EQ(n.processor, row.processor) << row.what;
        EXPECT_EQ(n.code, row.code) << row.what;
    }
}

// With this metric set, a 5.2 server is named "Server 2003 R2" and the edition slot stays empty
// (note the two blanks), while the code stays 8, as for plain 2003.
TEST(Os, ServerR2ByItsMetric) {
    sim::ScopedVirtualClock clock;
    sim::SystemFacts facts;
    facts.metrics[89] = 1;   // SM_SERVERR2
    const Named n = Describe(sim::MachineBuilder().Windows(Version(2, 5, 2, 3790, "", 3, 0x10, 0, "x86")).System(facts));
    EXPECT_EQ(n.full, "Windows Server 2003 R2  [5.2 Build 3790] (x86)");
    EXPECT_EQ(n.code, 8);
}

// Without the extended record (NT 4.0 before SP6), editions come from the ProductOptions value.
TEST(Os, EditionFromTheRegistryWithoutTheExtendedRecord) {
    sim::ScopedVirtualClock clock;
    const char* key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
    const struct {
        const char* value;
        const char* edition;
    } cases[] = {{"WinNT", "Workstation"}, {"LANMANNT", "Server"}, {"servernt", "Advanced Server"}, {"Other", ""}};
    // An unmatched value such as "Other" yields an empty edition, so the expected name holds two
    // blanks before SP5.
    for (const auto& c : cases) {
        const Named n = Describe(sim::MachineBuilder()
                                     .Windows(Version(2, 4, 0, 1381, "Service Pack 5", 1, 0, 0, "x86"))
                                     .RegistryText(key, "ProductType", c.value));
        // These machines are built as NT 4.0 with Service Pack 5, so the edition must come from
        // the ProductType registry value rather than from the version record.
        EXPECT_EQ(n.full, std::string("Windows NT4 ") + c.edition + " SP5 [4.0 Build 1381] (x86)") << c.value;
        EXPECT_EQ(n.code, 3);
    }
}

// With the Media Center metric set, the year is picked from the shell's version: revision 2180
// gives 2004, 3000 gives 2005, and 12 or 1106 give 2002. A non-empty version text that is not a
// 5.1 shell leaves the usual edition.
TEST(Os, MediaCenterYearFromTheShellVersionAndTabletPc) {
    sim::ScopedVirtualClock clock;
    const struct {
        uint16_t build, revision;
        const char* text;
        const char* edition;
    } shells[] = {{2600, 2180, "", "Media Center 2004"},
                  {2600, 3000, "", "Media Center 2005"},
                  {2600, 12, "", "Media Center 2002"},
                  {2600, 1106, "", "Media Center 2002"},   // read as the decimal 2600.1106
                  {2600, 2180, "6.0.6000.0", "Professional"}};   // not a 5.1 shell: the edition stays
    // Each shell gets fresh facts so that only one ehshell.exe version exists per machine.
    for (const auto& s : shells) {
        sim::SystemFacts facts;
        facts.metrics[87] = 1;   // SM_MEDIACENTER
        sim::FileVersionPlan file;
        file.path = "C:\\Windows\\ehome\\ehshell.exe";
        file.version[0] = 5;
        file.version[1] = 1;
        file.version[2] = s.build;
        file.version[3] = s.revision;
        file.fileVersionText = s.text;
        facts.fileVersions.push_back(file);
        const Named n =
            Describe(sim::MachineBuilder().Windows(Version(2, 5, 1, 2600, "Service Pack 2", 1, 0x100, 0, "x86")).System(facts));
        EXPECT_EQ(n.full, std::string("Windows XP ") + s.edition + " SP2 [5.1 Build 2600] (x86)") << s.revision;
    }
    // The Tablet PC metric alone replaces the XP edition, shown here without a service pack.
    sim::SystemFacts tablet;
    tablet.metrics[86] = 1;   // SM_TABLETPC
    const Named n = Describe(sim::MachineBuilder().Windows(Version(2, 5, 1, 2600, "", 1, 0x100, 0, "x86")).System(tablet));
    EXPECT_EQ(n.full, "Windows XP Tablet PC [5.1 Build 2600] (x86)");
}

// A kernel32 that exports only GetVersionExA drops the edition, giving two blanks before SP1. The
// processor also falls back to x86 even though the version record says x64.
TEST(Os, MissingKernelExportsGiveNoProcessorAndNoEdition) {
    sim::ScopedVirtualClock clock;
    sim::Library kernel;
    kernel.name = "kernel32.dll";
    kernel.exports = {"GetVersionExA"};
    const Named n = Describe(sim::MachineBuilder().Windows(Version(2, 6, 1, 7601, "Service Pack 1", 1, 0x100, 1)).Library(kernel));
    EXPECT_EQ(n.full, "Windows 7  SP1 [6.1 Build 7601] (x86)");
    EXPECT_EQ(n.processor, "x86");
    // A second machine with this library but no Windows version is used to check that both
    // architecture tests answer false.
    sim::ScopedMachine machine(sim::MachineBuilder().Library(kernel).Build());
    EXPECT_FALSE(OS().IsX64());
    EXPECT_FALSE(OS().IsIA64());
}

TEST(Os, FileVersionTextAndNumber) {
    sim::ScopedVirtualClock clock;
    sim::SystemFacts facts;
    sim::FileVersionPlan file;
    file.path = "C:\\Tools\\probe.exe";
    file.version[0] = 5;
    file.version[1] = 1;
    file.version[2] = 2600;
    file.version[3] = 2180;
    facts.fileVersions.push_back(file);
    sim::ScopedMachine machine(sim::MachineBuilder().System(facts).Build());
    OS os;
    // The "untouched" value shows whether GetFileVersion wrote the text at all.
    std::string text = "untouched";
    // The path matches despite different letter case, and the file's 5.1.2600.2180 version yields
    // the number 510 together with the full dotted text.
    EXPECT_EQ(os.GetFileVersion("c:\\tools\\PROBE.EXE", text), 510);
    EXPECT_EQ(text, "5.1.2600.2180");
    text = "untouched";
    // An unknown file yields 0 and leaves the text as it was.
    EXPECT_EQ(os.GetFileVersion("C:\\Tools\\missing.exe", text), 0);
    EXPECT_EQ(text, "untouched");
}

}  // namespace
