// The registry functions on the machine's registry. A key handle holds the key's full path
// ("HKEY_LOCAL_MACHINE\SOFTWARE\...") and the access it was opened with; the predefined roots
// stand for their names. Registry functions return their error and leave the last error alone.
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/win32/win32_internal.h"

namespace win32::detail {

namespace {

// A handle's key. Its path is the parent's path with each sub-key name joined by backslashes, so
// sub-key "SOFTWARE\X" under the local-machine root gives "HKEY_LOCAL_MACHINE\SOFTWARE\X". Its
// access is the one asked for at open and is not checked against the parent's.
class KeyObject final : public KernelObject {
public:
    KeyObject(std::string path, REGSAM access) : path(std::move(path)), access(access) {}
    std::string path;
    REGSAM access;
};

struct Root {
    HKEY key;
    const char* name;
};

// The predefined roots are matched by handle value before the object table is searched. So they
// need no open or close, and they carry KEY_ALL_ACCESS.
const Root kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},   {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

// The full path and access of a key handle; false when the handle names no key.
bool KeyOf(HKEY key, std::string& path, REGSAM& access) {
    for (const Root& root : kRoots) {
        if (root.key == key) {
            path = root.name;
            access = KEY_ALL_ACCESS;
            return true;
        }
    }
    // Any other handle must be a live KeyObject in the object table. A handle of another kind, or
    // one already removed, gives false, which callers answer with ERROR_INVALID_HANDLE.
    auto object = FindObjectAs<KeyObject>(reinterpret_cast<HANDLE>(key));
    if (!object) return false;
    path = object->path;
    access = object->access;
    return true;
}

// The names of a sub-key path, without empty ones (so leading, trailing and doubled
// backslashes do not count).
std::vector<std::string> Names(const char* subKey) {
    std::vector<std::string> names;
    if (subKey == nullptr) return names;
    std::string current;
    // The loop also reads the terminating NUL, so the last name is flushed. A sub-key of "\A\\B\"
    // gives A and B.
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!current.empty()) names.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return names;
}

// A root name has no backslash, so such a path counts as an existing key without asking the
// registry.
bool IsRootPath(const std::string& path) { return path.find('\\') == std::string::npos; }

bool KeyExists(const std::string& path) { return IsRootPath(path) || sim::TheMachine().Reg().KeyExists(path); }

// This never fails. The handle is an object-table entry that lives until RegCloseKey removes it.
LONG OpenHandle(const std::string& path, REGSAM access, PHKEY result) {
    *result = reinterpret_cast<HKEY>(InsertObject(std::make_shared<KeyObject>(path, access)));
    return ERROR_SUCCESS;
}

// A null value name becomes the empty string, which is the key's default value.
std::string ValueName(const char* name) { return name == nullptr ? std::string() : std::string(name); }

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
    (void)ulOptions;
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    std::string path;
    REGSAM parentAccess = 0;
    if (!KeyOf(hKey, path, parentAccess)) return ERROR_INVALID_HANDLE;
    // The new handle gets samDesired whatever parentAccess is. An empty or null sub-key opens a
    // second handle to the same key.
    for (const std::string& name : Names(lpSubKey)) path += "\\" + name;
    if (!KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    return OpenHandle(path, samDesired, phkResult);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
    (void)Reserved;
    (void)lpClass;
    (void)dwOptions;
    (void)lpSecurityAttributes;
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    std::string path;
    REGSAM parentAccess = 0;
    if (!KeyOf(hKey, path, parentAccess)) return ERROR_INVALID_HANDLE;
    // This is true if any key on the way was missing, so the disposition reports a new key even
    // when only an intermediate key was made.
    bool created = false;
    // Every missing key on the way is created.
    for (const std::string& name : Names(lpSubKey)) {
        path += "\\" + name;
        if (!KeyExists(path)) {
            sim::TheMachine().Reg().CreateKey(path);
            created = true;
        }
    }
    if (lpdwDisposition != nullptr) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return OpenHandle(path, samDesired, phkResult);
}

// A text value that was stored without its terminating NUL is answered with one.
LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
    (void)lpReserved;
    std::string path;
    REGSAM access = 0;
    if (!KeyOf(hKey, path, access)) return ERROR_INVALID_HANDLE;
    // lpData without lpcbData is refused. With both null, the call still checks access and
    // existence and can report the type.
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    if ((access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const std::optional<sim::RegistryValue> value = sim::TheMachine().Reg().Get(path, ValueName(lpValueName));
    if (!value) return ERROR_FILE_NOT_FOUND;
    std::vector<uint8_t> data = value->data;
    // A REG_SZ stored as the 2 bytes "hi" is answered as 3 bytes ending in NUL, and an empty text
    // value as 1 byte. The sizes below count that added byte.
    if (IsText(value->type) && (data.empty() || data.back() != 0)) data.push_back(0);
    if (lpType != nullptr) *lpType = value->type;
    // With no size pointer, only the type is reported.
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(data.size());
    if (lpData == nullptr) {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // On a short buffer nothing is copied and lpcbData gets the needed size, so the caller can
    // retry with a buffer of that size.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    std::copy(data.begin(), data.end(), lpData);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
    (void)Reserved;
    std::string path;
    REGSAM access = 0;
    if (!KeyOf(hKey, path, access)) return ERROR_INVALID_HANDLE;
    if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // A null pointer with zero size stores an empty value.
    if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
    // Fixed-size types must match exactly: 4 bytes for both DWORD forms and 8 for QWORD. Other
    // types take any length, and text is stored as given, with or without a NUL.
    if ((dwType == REG_DWORD || dwType == REG_DWORD_BIG_ENDIAN) && cbData != 4) return ERROR_INVALID_PARAMETER;
    if (dwType == REG_QWORD && cbData != 8) return ERROR_INVALID_PARAMETER;
    sim::RegistryValue value;
    value.type = dwType;
    if (cbData != 0) value.data.assign(lpData, lpData + cbData);
    sim::TheMachine().Reg().Set(path, ValueName(lpValueName), std::move(value));
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    std::string path;
    REGSAM access = 0;
    if (!KeyOf(hKey, path, access)) return ERROR_INVALID_HANDLE;
    if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // Delete's result says whether the value existed.
    return sim::TheMachine().Reg().Delete(path, ValueName(lpValueName)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    for (const Root& root : kRoots) {
        // Closing a root does nothing and always succeeds.
        if (root.key == hKey) return ERROR_SUCCESS;
    }
    // Only KeyObject handles are removed. A handle to another kind of object is refused and stays
    // open.
    if (!FindObjectAs<KeyObject>(reinterpret_cast<HANDLE>(hKey))) return ERROR_INVALID_HANDLE;
    RemoveObject(reinterpret_cast<HANDLE>(hKey));
    return ERROR_SUCCESS;
}
