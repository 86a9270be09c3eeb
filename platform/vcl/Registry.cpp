/*
 * TRegistry keeps one open key handle and that key's path from the root, and resolves every key
 * name against that path through FullPath. OpenKey opens or creates the key under the current root
 * and replaces the open key only when the call succeeded. Value reads, writes and deletes act on
 * the open key, or on the root when none is open. CloseKey releases the handle and clears the
 * path; it runs on destruction and whenever the root changes.
 */
#include "platform/vcl/Registry.h"

#include <algorithm>
#include <vector>

namespace Registry {

TRegistry::TRegistry() = default;
TRegistry::TRegistry(REGSAM access) : Access(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
    // Setting the same root keeps the open key; a different root closes it, since its path belongs
    // to the old root.
    if (root == root_) return;
    CloseKey();
    root_ = root;
}

std::string TRegistry::FullPath(const AnsiString& key) const {
    std::string k = key.str();
    // With path_ "Software\A": "\X" gives "X", "B" gives "Software\A\B", and "" gives
    // "Software\A".
    if (!k.empty() && k[0] == '\\') return k.substr(1);
    if (path_.IsEmpty()) return k;
    return k.empty() ? path_.str() : path_.str() + "\\" + k;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    const std::string path = FullPath(key);
    HKEY opened = nullptr;
    LONG rc;
    if (canCreate) {
        DWORD disposition = 0;
        rc = RegCreateKeyExA(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr, &opened,
                             &disposition);
    } else {
        rc = RegOpenKeyExA(root_, path.c_str(), 0, Access, &opened);
    }
    if (rc != ERROR_SUCCESS) return false;
    // The old key is closed only after the new one opened, so a failed OpenKey leaves the previous
    // key and path in place.
    CloseKey();
    current_ = opened;
    path_ = AnsiString(path);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
    const REGSAM saved = Access;
    Access = KEY_READ;
    const bool ok = OpenKey(key, false);
    Access = saved;
    return ok;
}

void TRegistry::CloseKey() {
    if (current_ != nullptr) RegCloseKey(current_);
    current_ = nullptr;
    path_ = AnsiString();
}

bool TRegistry::KeyExists(const AnsiString& key) {
    HKEY probe = nullptr;
    // The probe always uses read access and its own handle, so the open key and path stay as they
    // were.
    if (RegOpenKeyExA(root_, FullPath(key).c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) return false;
    RegCloseKey(probe);
    return true;
}

bool TRegistry::ValueExists(const AnsiString& name) {
    DWORD type = 0, size = 0;
    return RegQueryValueExA(ValueKey(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
    DWORD type = 0, size = 0;
    // This first query only learns the type and size; a missing value gives "" instead of
    // throwing.
    if (RegQueryValueExA(ValueKey(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return AnsiString();
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
    // One byte more than the reported size, so the text is terminated even when the stored data
    // lacks a terminator.
    std::vector<char> data(size + 1, '\0');
    DWORD got = size;
    if (RegQueryValueExA(ValueKey(), name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &got) !=
        ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to get data for '%s'", name.c_str()));
    // got is clamped to size, so the index stays inside the size + 1 bytes of data.
    data[std::min<size_t>(got, size)] = '\0';
    return AnsiString(data.data());
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    const std::string v = value.str();
    // The length includes the terminator, so it is stored with the text.
    if (RegSetValueExA(ValueKey(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>(v.size() + 1)) != ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

int TRegistry::ReadInteger(const AnsiString& name) {
    DWORD type = 0, value = 0, size = sizeof value;
    // A missing value and a value of another type throw the same message.
    if (RegQueryValueExA(ValueKey(), name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
    // The DWORD is reinterpreted as int: a stored 0xFFFFFFFF comes back as -1, as WriteInteger(-1)
    // stores it.
    return static_cast<int>(value);
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
    const DWORD v = static_cast<DWORD>(value);
    if (RegSetValueExA(ValueKey(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) !=
        ERROR_SUCCESS)
        throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

bool TRegistry::DeleteValue(const AnsiString& name) {
    return RegDeleteValueA(ValueKey(), name.c_str()) == ERROR_SUCCESS;
}

}  // namespace Registry
