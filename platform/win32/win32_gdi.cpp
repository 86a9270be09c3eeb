// The painting functions: every call goes to the backend the class library installed.
#include "platform/win32/win32_gdi.h"

#include <atomic>

#include "platform/win32/win32.h"

namespace win32::gdi {

namespace {
// The one installed backend. Each function loads it once, so a SetBackend during a call does not
// change which backend that call uses. While it is null, every call fails with its error value.
std::atomic<Backend*> g_backend{nullptr};
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;  // CLR_INVALID
}  // namespace

// exchange hands back the previous backend, so a caller can put it back later.
Backend* SetBackend(Backend* backend) { return g_backend.exchange(backend); }

}  // namespace win32::gdi

using win32::gdi::g_backend;

HDC WINAPI GetDC(HWND hWnd) {
    win32::gdi::Backend* b = g_backend.load();
    return b != nullptr && hWnd != nullptr ? b->GetDC(hWnd) : nullptr;
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    win32::gdi::Backend* b = g_backend.load();
    // hWnd may be null and is passed on; only a null context is refused. Returns 1 only when the
    // backend reports success.
    return b != nullptr && hDC != nullptr && b->ReleaseDC(hWnd, hDC) ? 1 : 0;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    win32::gdi::Backend* b = g_backend.load();
    // Only the plain copy is known; the other raster operations are not used.
    if (b == nullptr || hdc == nullptr || hdcSrc == nullptr || rop != SRCCOPY) return FALSE;
    return b->BitBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1) ? TRUE : FALSE;
}

BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc) {
    win32::gdi::Backend* b = g_backend.load();
    if (b == nullptr || hDC == nullptr || lprc == nullptr) return FALSE;
    // The rectangle goes through as its four edges, unchanged, so a rectangle with right < left
    // reaches the backend as is.
    return b->DrawFocusRect(hDC, lprc->left, lprc->top, lprc->right, lprc->bottom) ? TRUE : FALSE;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    win32::gdi::Backend* b = g_backend.load();
    // Only the two known modes reach the backend. A backend's -1 for an unknown context becomes 0,
    // the same value as a refused call.
    if (b == nullptr || hdc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int old = b->SetBkMode(hdc, mode);
    return old < 0 ? 0 : old;
}

int WINAPI GetBkMode(HDC hdc) {
    win32::gdi::Backend* b = g_backend.load();
    const int mode = b != nullptr && hdc != nullptr ? b->GetBkMode(hdc) : -1;
    // A missing backend, a null context or a backend's -1 all give 0.
    return mode < 0 ? 0 : mode;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    win32::gdi::Backend* b = g_backend.load();
    // The high byte is masked off, so 0x02FF0000 goes out as 0x00FF0000. int64_t keeps every
    // colour apart from the backend's -1 failure.
    const int64_t old = b != nullptr && hdc != nullptr ? b->SetTextColor(hdc, color & 0xFFFFFF) : -1;
    return old < 0 ? win32::gdi::kInvalidColor : static_cast<COLORREF>(old);
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    win32::gdi::Backend* b = g_backend.load();
    const int64_t c = b != nullptr && hdc != nullptr ? b->GetTextColor(hdc) : -1;
    return c < 0 ? win32::gdi::kInvalidColor : static_cast<COLORREF>(c);
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    win32::gdi::Backend* b = g_backend.load();
    const int64_t old = b != nullptr && hdc != nullptr ? b->SetBkColor(hdc, color & 0xFFFFFF) : -1;
    return old < 0 ? win32::gdi::kInvalidColor : static_cast<COLORREF>(old);
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    win32::gdi::Backend* b = g_backend.load();
    // A null string is allowed only with c == 0 and becomes empty. Otherwise exactly c bytes are
    // copied, embedded nulls included, without stopping at a terminator.
    if (b == nullptr || hdc == nullptr || (lpString == nullptr && c > 0) || c < 0) return FALSE;
    return b->TextOut(hdc, x, y, std::string(lpString == nullptr ? "" : lpString, static_cast<size_t>(c))) ? TRUE
                                                                                                           : FALSE;
}
