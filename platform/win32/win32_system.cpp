// Facts of the machine: the user's language, the computer's name, the Windows folders.
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace {

// Copies a text into a caller's buffer of `size` characters: its length on success, else the
// size needed (terminating NUL included) with nothing copied.
UINT CopyText(const std::string& text, LPSTR buffer, UINT size) {
    const UINT length = static_cast<UINT>(text.size());
    if (buffer == nullptr || size < length + 1) return length + 1;
    std::memcpy(buffer, text.c_str(), length + 1);
    return length;
}

}  // namespace

LANGID WINAPI GetUserDefaultLangID() { return sim::TheMachine().UserLanguage(); }

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    if (nSize == nullptr) return win32::detail::Fail(ERROR_INVALID_PARAMETER);
    const std::string& name = sim::TheMachine().ComputerName();
    const DWORD length = static_cast<DWORD>(name.size());
    if (lpBuffer == nullptr || *nSize < length + 1) {
        *nSize = length + 1;
        return win32::detail::Fail(ERROR_BUFFER_OVERFLOW);
    }
    std::memcpy(lpBuffer, name.c_str(), length + 1);
    *nSize = length;
    return TRUE;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return CopyText(sim::TheMachine().WindowsDirectory(), lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return CopyText(sim::TheMachine().WindowsDirectory() + "\\system32", lpBuffer, uSize);
}
