// Version and system facts of the machine: GetVersionExA with the plain and the extended
// record, GetVersion, GetProductInfo, the (native) system information, GetSystemMetrics, and
// file version resources built from the machine's file-version facts.
#include <cstring>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/sim/DeviceTree.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_version.h"

namespace {

// Windows NT 4.0 with service pack 6 and later take the extended record; 9x and earlier NT
// refuse it.
bool TakesExtendedRecord(const sim::VersionInfo& v) {
    // Worked through: NT 5.1 has major 5, so the second test returns true, while NT 3.51 returns
    // false there. NT 4.0 takes the extended record only with a minor above 0 or service pack 6,
    // so 4.0 SP5 is refused. Any platform id other than NT is refused before the version is looked
    // at.
    if (v.platformId != VER_PLATFORM_WIN32_NT) return false;
    if (v.major != 4) return v.major > 4;
    return v.minor > 0 || v.servicePackMajor >= 6;
}

// Only the exact lowercase names "x64" and "ia64" are recognised; any other name, an empty one
// included, falls to 32-bit Intel.
WORD Architecture(const std::string& name) {
    if (name == "x64") return PROCESSOR_ARCHITECTURE_AMD64;
    if (name == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
    return PROCESSOR_ARCHITECTURE_INTEL;
}

// Metrics of a desktop at 1920 x 1080 unless the machine's facts say otherwise.
int DefaultMetric(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYMENU: return 20;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CMONITORS: return 1;
    // Every index not listed above reads as 0 when the machine's facts give no value for it.
    default: return 0;
    }
}

// Makes paths comparable by lowercasing ASCII letters and turning each slash into a backslash, so
// "C:/Tools/App.EXE" and "c:\tools\app.exe" match. It resolves no "." or ".." and does not merge
// repeated separators, so those forms still compare unequal.
std::string NormalPath(const std::string& path) {
    std::string p;
    for (char c : path) p += c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p;
}

// The executable's own resource, when the program declared one (win32_version.h).
struct OwnVersion {
    // Guards set and plan: SetOwnVersionResource writes them and FindFileVersion reads them,
    // possibly from other threads.
    std::mutex mutex;
    bool set = false;
    sim::FileVersionPlan plan;
};

OwnVersion& TheOwnVersion() {
    // Allocated once and never deleted, so it is not destroyed at exit and stays usable from code
    // that runs during static destruction.
    static OwnVersion* own = new OwnVersion;
    return *own;
}

const sim::FileVersionPlan* FindFileVersion(const std::string& path) {
    // The executable's own declared resource is checked first, so it wins over a machine fact
    // listing the same path. Among the machine's facts, the first entry whose path matches is
    // used.
    const std::string wanted = NormalPath(path);
    {
        OwnVersion& own = TheOwnVersion();
        std::lock_guard<std::mutex> lock(own.mutex);
        if (own.set && wanted == NormalPath(win32::detail::ExecutablePath().string())) return &own.plan;
    }
    for (const sim::FileVersionPlan& f : sim::SystemFactsOf(sim::TheMachine()).fileVersions)
        if (NormalPath(f.path) == wanted) return &f;
    return nullptr;
}

// ---- the version resource: the 16-bit layout that VerQueryValueA reads, every block
// {WORD length, WORD value length, key and its zero, padding to 4, value, padding to 4, children} ----

using Bytes = std::vector<uint8_t>;

// Appends by resize and copy: the same as insert at the end, without the false bounds warning
// that GCC 12 gives for an inlined insert into a freshly sized vector.
void AppendRaw(Bytes& b, const void* data, size_t length) {
    // The length test keeps memcpy from being handed the data pointer of an empty value, which an
    // empty vector may give as null.
    const size_t at = b.size();
    b.resize(at + length);
    if (length) std::memcpy(b.data() + at, data, length);
}

// Pads with zeros to a multiple of 4 counted from the start of b. Every block starts at a multiple
// of 4 within its parent, and the root sits at offset 0, so this also aligns absolute offsets.
void Pad(Bytes& b) {
    while (b.size() % 4 != 0) b.push_back(0);
}

Bytes Block(const std::string& key, const Bytes& value, const std::vector<Bytes>& children) {
    // The 4 header bytes are placeholders until the block's full size, children included, is
    // known. Worked case: Block("Translation", 4 bytes, {}) is 4 header bytes plus 12 for the key
    // and its zero, giving 16, then 4 of value, giving 20; so length is 20 and value length is 4.
    Bytes b(4, 0);
    AppendRaw(b, key.c_str(), key.size() + 1);
    Pad(b);
    AppendRaw(b, value.data(), value.size());
    Pad(b);
    for (const Bytes& c : children) {
        AppendRaw(b, c.data(), c.size());
        Pad(b);
    }
    // Both lengths are stored little-endian in 16 bits; the value length counts bytes, also for
    // text values.
    b[0] = static_cast<uint8_t>(b.size());
    b[1] = static_cast<uint8_t>(b.size() >> 8);
    b[2] = static_cast<uint8_t>(value.size());
    b[3] = static_cast<uint8_t>(value.size() >> 8);
    return b;
}

Bytes TextValue(const std::string& text) {
    // The terminating zero belongs to the value, so "1.2" gives 4 bytes and a value length of 4.
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

Bytes VersionResource(const sim::FileVersionPlan& f) {
    // File and product version get the same numbers: version {5, 1, 2600, 0} gives 0x00050001 in
    // the high double word and 0x0A280000 in the low one.
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    fixed.dwFileVersionMS = fixed.dwProductVersionMS = (DWORD{f.version[0]} << 16) | f.version[1];
    fixed.dwFileVersionLS = fixed.dwProductVersionLS = (DWORD{f.version[2]} << 16) | f.version[3];
    fixed.dwFileFlagsMask = 0x3F;
    fixed.dwFileOS = VOS_NT_WINDOWS32;
    fixed.dwFileType = VFT_APP;
    const auto* p = reinterpret_cast<const uint8_t*>(&fixed);
    const Bytes fixedBytes(p, p + sizeof fixed);

    char number[32];
    std::snprintf(number, sizeof number, "%u.%u.%u.%u", f.version[0], f.version[1], f.version[2], f.version[3]);
    // Only FileVersion may take the plan's own text; ProductVersion is always the dotted number.
    const std::string text = f.fileVersionText.empty() ? number : f.fileVersionText;
    char table[16];
    // The string table is keyed by language and code page as eight hex digits; for example,
    // language 0x0409 with code page 0x04E4 gives "040904E4".
    std::snprintf(table, sizeof table, "%04X%04X", f.language, f.codePage);
    const Bytes strings = Block(table, {}, {Block("FileVersion", TextValue(text), {}),
                                            Block("ProductVersion", TextValue(number), {})});
    // Translation holds the language and then the code page, each as a little-endian WORD,
    // matching the table key above.
    const Bytes translation = {static_cast<uint8_t>(f.language), static_cast<uint8_t>(f.language >> 8),
                               static_cast<uint8_t>(f.codePage), static_cast<uint8_t>(f.codePage >> 8)};
    // The tree is VS_VERSION_INFO with the fixed record as its value, then StringFileInfo holding
    // the one string table, and VarFileInfo holding Translation.
    return Block("VS_VERSION_INFO", fixedBytes,
                 {Block("StringFileInfo", {}, {strings}), Block("VarFileInfo", {}, {Block("Translation", translation, {})})});
}

// One block of a resource at `at` within `size` bytes: its length, value and children, checked
// against the bounds.
struct BlockView {
    // All offsets are absolute within the resource, not relative to the block.
    size_t at = 0, length = 0, valueAt = 0, valueLength = 0, childrenAt = 0;
    std::string key;
};

bool ReadBlock(const uint8_t* data, size_t size, size_t at, BlockView& v) {
    // Fails rather than reading past size when the header, the stated length, the key's terminator
    // or the value does not fit; the key must end with a zero inside the block. Worked case: the
    // root at 0 with key "VS_VERSION_INFO" has its zero at 19, so its value starts at (19 + 1 + 3)
    // & ~3 = 20.
    if (at + 4 > size) return false;
    v.at = at;
    v.length = data[at] | (data[at + 1] << 8);
    v.valueLength = data[at + 2] | (data[at + 3] << 8);
    if (v.length < 4 || at + v.length > size) return false;
    const size_t end = at + v.length;
    size_t k = at + 4;
    v.key.clear();
    while (k < end && data[k] != 0) v.key += static_cast<char>(data[k++]);
    if (k >= end) return false;
    v.valueAt = (k + 1 + 3) & ~size_t{3};
    if (v.valueAt + v.valueLength > end) return false;
    // childrenAt may equal the block's end when there are no children; the child scan in
    // VerQueryValueA stops there.
    v.childrenAt = (v.valueAt + v.valueLength + 3) & ~size_t{3};
    return true;
}

bool SameKey(const std::string& a, const std::string& b) {
    // Keys compare without regard to ASCII case, so a query for "stringfileinfo" finds
    // "StringFileInfo".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

using namespace win32::detail;

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (lpVersionInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The caller's dwOSVersionInfoSize picks the record: it must be exactly the plain or the
    // extended size, and anything else fails. The extended size also fails on a system that does
    // not take it.
    const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    const sim::VersionInfo& v = sim::TheMachine().Version();
    const bool extended = size == sizeof(OSVERSIONINFOEXA);
    if (size != sizeof(OSVERSIONINFOA) && !extended) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (extended && !TakesExtendedRecord(v)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = size;
    info.dwMajorVersion = v.major;
    // For 9x the build number below combines version and build: 4.10 with build 2222 gives (4 <<
    // 24) | (10 << 16) | 0x08AE = 0x040A08AE.
    info.dwMinorVersion = v.minor;
    // On 9x the high word of the build number repeats the version.
    info.dwBuildNumber = v.platformId == VER_PLATFORM_WIN32_WINDOWS ? (v.major << 24) | (v.minor << 16) | (v.build & 0xFFFF)
                                                                    : v.build;
    info.dwPlatformId = v.platformId;
    // snprintf with %s truncates a service-pack text longer than the field and always leaves it
    // zero-terminated.
    std::snprintf(info.szCSDVersion, sizeof info.szCSDVersion, "%s", v.servicePack.c_str());
    info.wServicePackMajor = v.servicePackMajor;
    info.wServicePackMinor = v.servicePackMinor;
    info.wSuiteMask = v.suiteMask;
    info.wProductType = v.productType;
    // Only size bytes are copied, so a plain record receives just the leading fields it shares
    // with the extended one, and dwOSVersionInfoSize stays as the caller set it.
    std::memcpy(lpVersionInformation, &info, size);
    return TRUE;
}

DWORD WINAPI GetVersion() {
    // The low word holds the major version in its low byte and the minor in the next, so 5.1 gives
    // 0x0105. NT adds the build, masked to 15 bits, in the high word: build 2600 gives 0x0A280105.
    // Any other platform sets only the top bit, so 4.10 gives 0x80000A04 without the build.
    const sim::VersionInfo& v = sim::TheMachine().Version();
    const DWORD low = (v.minor << 8) | (v.major & 0xFF);
    if (v.platformId != VER_PLATFORM_WIN32_NT) return 0x80000000u | low;
    return ((v.build & 0x7FFF) << 16) | low;
}

// Systems before version 6 know no product types: PRODUCT_UNDEFINED.
BOOL WINAPI GetProductInfo(DWORD dwOSMajorVersion, DWORD, DWORD, DWORD, PDWORD pdwReturnedProductType) {
    // Both the caller's major version and the machine's must be 6 or more to get the machine's
    // product type; the minor and service-pack arguments are ignored.
    if (pdwReturnedProductType == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const sim::VersionInfo& v = sim::TheMachine().Version();
    *pdwReturnedProductType = dwOSMajorVersion < 6 || v.major < 6 ? PRODUCT_UNDEFINED : v.productInfo;
    return TRUE;
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
    // A null pointer returns without setting any error.
    if (lpSystemInfo == nullptr) return;
    const sim::SystemFacts& facts = sim::SystemFactsOf(sim::TheMachine());
    const WORD arch = Architecture(sim::TheMachine().Version().architecture);
    SYSTEM_INFO info{};
    info.wProcessorArchitecture = arch;
    info.dwPageSize = arch == PROCESSOR_ARCHITECTURE_IA64 ? 8192 : 4096;
    info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x10000});
    info.lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(arch == PROCESSOR_ARCHITECTURE_INTEL ? uintptr_t{0x7FFEFFFF} : uintptr_t{0x7FFFFFEFFFF});
    info.dwNumberOfProcessors = facts.processors;
    // Four processors give 0xF; at 64 or more every bit is set, since shifting a 64-bit value by
    // 64 is undefined.
    info.dwActiveProcessorMask = facts.processors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << facts.processors) - 1;
    info.dwProcessorType = arch == PROCESSOR_ARCHITECTURE_AMD64  ? PROCESSOR_AMD_X8664
                           : arch == PROCESSOR_ARCHITECTURE_IA64 ? PROCESSOR_INTEL_IA64
                                                                 : PROCESSOR_INTEL_PENTIUM;
    info.dwAllocationGranularity = 65536;
    info.wProcessorLevel = facts.processorLevel;
    info.wProcessorRevision = facts.processorRevision;
    *lpSystemInfo = info;
}

// This layer is built for 64 bits (D1): a process sees the native system.
void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) { GetNativeSystemInfo(lpSystemInfo); }

// Returns the same constant -1 as a handle on every call; nothing is allocated for it.
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
    (void)hProcess;
    // The handle is never checked; every process reports FALSE because this layer presents the
    // native system.
    if (Wow64Process == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *Wow64Process = FALSE;
    return TRUE;
}

int WINAPI GetSystemMetrics(int nIndex) {
    const sim::SystemFacts& facts = sim::SystemFactsOf(sim::TheMachine());
    // A metric from the machine's facts overrides the built-in default for its index, even when
    // that fact is 0.
    const auto it = facts.metrics.find(nIndex);
    return it != facts.metrics.end() ? it->second : DefaultMetric(nIndex);
}

// ---- file version resources ----

void win32::SetOwnVersionResource(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    // Only the four numbers are set; the plan's other fields (language, code page, version text)
    // keep whatever values they had. From the first call on, FindFileVersion answers for the
    // executable's own path with this plan, and each later call overwrites the numbers.
    OwnVersion& own = TheOwnVersion();
    std::lock_guard<std::mutex> lock(own.mutex);
    own.set = true;
    own.plan.version[0] = major;
    own.plan.version[1] = minor;
    own.plan.version[2] = build;
    own.plan.version[3] = revision;
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    // The handle out-parameter is zeroed on every path, the null-name failure included.
    if (lpdwHandle != nullptr) *lpdwHandle = 0;
    if (lptstrFilename == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The size is that of the fully built resource, so GetFileVersionInfoA given this many bytes
    // receives all of it.
    if (const sim::FileVersionPlan* f = FindFileVersion(lptstrFilename))
        return static_cast<DWORD>(VersionResource(*f).size());
    const ResolvedPath path = ResolvePath(lptstrFilename);
    std::error_code ec;
    // Only a path resolved to a volume or host file that is a regular file counts as existing. For
    // such a file the error says it has no version resource; otherwise it says the file is
    // missing. Both cases return 0.
    const bool exists = (path.kind == ResolvedPath::Kind::VolumeFile || path.kind == ResolvedPath::Kind::HostFile) &&
                        std::filesystem::is_regular_file(path.host, ec);
    SetLastError(exists ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return 0;
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
    (void)dwHandle;
    if (lptstrFilename == nullptr || lpData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const sim::FileVersionPlan* f = FindFileVersion(lptstrFilename);
    if (f == nullptr) {
        // Called only to set the same last error that the size query gives for this name; its
        // result is discarded.
        DWORD ignored = 0;
        GetFileVersionInfoSizeA(lptstrFilename, &ignored);
        return FALSE;
    }
    const Bytes resource = VersionResource(*f);
    // A buffer smaller than the resource receives as much of it as fits, as on Windows.
    std::memcpy(lpData, resource.data(), std::min<size_t>(dwLen, resource.size()));
    return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    // Outputs are cleared first, so every failure leaves them null and 0.
    if (lplpBuffer != nullptr) *lplpBuffer = nullptr;
    if (puLen != nullptr) *puLen = 0;
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) return FALSE;
    const auto* data = static_cast<const uint8_t*>(pBlock);
    BlockView block;
    // The root's size comes from its own length field, so every later read is bounded by the
    // length the resource states for itself.
    const size_t size = data[0] | (data[1] << 8);
    if (!ReadBlock(data, size, 0, block)) return FALSE;
    std::string rest = lpSubBlock;
    // Splits the sub-block path at backslashes, skipping leading, repeated and trailing ones, so
    // "\" alone stops at the root and yields the fixed record. Worked case:
    // "\StringFileInfo\040904E4\FileVersion" steps three levels down.
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of('\\');
        if (start == std::string::npos) break;
        const size_t end = rest.find('\\', start);
        const std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // rest keeps the backslash found at end; the next pass skips it with find_first_not_of.
        rest = end == std::string::npos ? "" : rest.substr(end);
        bool found = false;
        BlockView child;
        // Children are scanned within the parent's bounds, each next one at the previous child's
        // end rounded up to 4. A child that fails ReadBlock ends the scan, leaving the part not
        // found.
        for (size_t at = block.childrenAt; at < block.at + block.length && ReadBlock(data, block.at + block.length, at, child);
             at = (at + child.length + 3) & ~size_t{3}) {
            if (SameKey(child.key, part)) {
                found = true;
                break;
            }
        }
        if (!found) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        block = child;
    }
    // A block found without a value, such as StringFileInfo, fails here without setting an error.
    if (block.valueLength == 0) return FALSE;
    *lplpBuffer = const_cast<uint8_t*>(data + block.valueAt);
    if (puLen != nullptr) *puLen = static_cast<UINT>(block.valueLength);
    return TRUE;
}

// A function as GetProcAddress gives it (through void (*)(), which any function type casts to).
template <class Function>
static FARPROC AsFarProc(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// The kernel32.dll exports a caller may look up by name and call.
FARPROC win32::detail::CallableExport(const std::string& module, const char* name) {
    // The module name matches without regard to case but must be exactly "kernel32.dll", so a name
    // with a folder gives nullptr. The function name must match exactly, case included.
    std::string lower = module;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "kernel32.dll" || name == nullptr) return nullptr;
    static const std::pair<const char*, FARPROC> exports[] = {
        {"GetNativeSystemInfo", AsFarProc(&GetNativeSystemInfo)},
        {"GetSystemInfo", AsFarProc(&GetSystemInfo)},
        {"GetProductInfo", AsFarProc(&GetProductInfo)},
        {"GetVersionExA", AsFarProc(&GetVersionExA)},
        {"GetVersion", AsFarProc(&GetVersion)},
        {"IsWow64Process", AsFarProc(&IsWow64Process)},
    };
    // A name outside the table gives nullptr, as does a null name above.
    for (const auto& [export_, function] : exports)
        if (std::strcmp(export_, name) == 0) return function;
    return nullptr;
}
