// Libraries and the executable's module. A library is one of the machine's: loading asks the
// machine each time, so a load fault installed after an earlier load still fails the next one.
// Exports are distinct, non-null addresses that are never called.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_util.h"

namespace win32::detail {

namespace {

struct LoadedModule {
    std::string name;         // as the machine spells it
    uintptr_t base = 0;
    int references = 0;
};

struct ModuleTable {
    std::mutex mutex;
    uintptr_t nextBase = 0x10000000;
    std::map<std::string, LoadedModule> byName;   // lower-case file name
};

ModuleTable& Modules() {
    static ModuleTable* table = new ModuleTable;
    return *table;
}

// The module handle of the executable itself.
constexpr uintptr_t kExecutableBase = 0x00400000;
// Room between two modules' bases; exports lie above a module's base.
constexpr uintptr_t kModuleSpan = 0x00100000;
constexpr uintptr_t kFirstExport = 0x1000, kExportStep = 0x10;

using util::Lower;

// The file name of a module path ("C:\Windows\system32\fmifs.dll" → "fmifs.dll"); a name
// without an extension gets ".dll", as the loader adds it.
std::string ModuleFileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') == std::string::npos) name += ".dll";
    return name;
}

LoadedModule* FindByHandle(ModuleTable& table, HMODULE module) {
    const auto base = reinterpret_cast<uintptr_t>(module);
    for (auto& entry : table.byName) {
        if (entry.second.base == base && entry.second.references > 0) return &entry.second;
    }
    return nullptr;
}

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (lpLibFileName == nullptr || *lpLibFileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string name = ModuleFileName(lpLibFileName);
    const sim::Library* library = sim::TheMachine().FindLibrary(name);
    const DWORD error = library == nullptr ? DWORD(ERROR_MOD_NOT_FOUND) : library->loadError;
    if (error != 0) {
        SetLastError(error);
        return nullptr;
    }
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    LoadedModule& module = table.byName[Lower(name)];
    if (module.base == 0) {
        module.base = table.nextBase;
        table.nextBase += kModuleSpan;
    }
    module.name = library->name;
    ++module.references;
    return reinterpret_cast<HMODULE>(module.base);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr) return reinterpret_cast<HMODULE>(kExecutableBase);
    const std::string name = ModuleFileName(lpModuleName);
    const sim::Library* library = sim::TheMachine().FindLibrary(name);
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    // kernel32.dll is mapped into every process from its start.
    if (library != nullptr && Lower(name) == "kernel32.dll") {
        LoadedModule& module = table.byName[Lower(name)];
        if (module.base == 0) {
            module.base = table.nextBase;
            table.nextBase += kModuleSpan;
        }
        module.name = library->name;
        if (module.references == 0) module.references = 1;
    }
    const auto it = table.byName.find(Lower(name));
    if (library == nullptr || library->moduleHandleFails || it == table.byName.end() || it->second.references == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(it->second.base);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    LoadedModule* module = FindByHandle(table, hModule);
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // An ordinal (a value below 0x10000 in place of a name) names no export of these libraries.
    if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    const sim::Library* library = sim::TheMachine().FindLibrary(module->name);
    if (library != nullptr) {
        const auto& exports = library->exports;
        const auto it = std::find(exports.begin(), exports.end(), std::string(lpProcName));
        if (it != exports.end()) {
            // An export this layer implements is the function itself (win32_sysinfo.cpp).
            if (FARPROC real = CallableExport(module->name, lpProcName)) return real;
            const uintptr_t address =
                module->base + kFirstExport + kExportStep * static_cast<uintptr_t>(it - exports.begin());
            return reinterpret_cast<FARPROC>(address);
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> lock(table.mutex);
    LoadedModule* module = FindByHandle(table, hLibModule);
    if (module == nullptr) return Fail(ERROR_INVALID_HANDLE);
    --module->references;
    return TRUE;
}

// The executable's module is the binary's real host path; a library is named as Windows would
// place it, in the machine's system folder.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (hModule == nullptr || reinterpret_cast<uintptr_t>(hModule) == kExecutableBase) {
        path = ExecutablePath().string();
    } else {
        ModuleTable& table = Modules();
        std::lock_guard<std::mutex> lock(table.mutex);
        LoadedModule* module = FindByHandle(table, hModule);
        if (module == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = sim::TheMachine().WindowsDirectory() + "\\system32\\" + module->name;
    }
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path that does not fit is cut and still terminated; the answer is then the buffer size.
    if (path.size() + 1 > nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
