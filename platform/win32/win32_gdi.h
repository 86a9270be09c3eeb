// What the painting functions of win32.h (GetDC, BitBlt, TextOutA, ...) draw through: the class
// library installs its canvases as device contexts here (platform/vcl/DeviceContext.cpp). An HDC
// is whatever the backend hands out; the layer only passes it on. Not for the system's code.
#pragma once

#include <cstdint>
#include <string>

struct HWND__;
typedef HWND__* HWND;
struct HDC__;
typedef HDC__* HDC;

namespace win32::gdi {

class Backend {
public:
    virtual ~Backend() = default;
    // The context of a window's face, or null when it has none.
    virtual HDC GetDC(HWND window) = 0;
    virtual bool ReleaseDC(HWND window, HDC dc) = 0;
    virtual bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy) = 0;
    virtual bool DrawFocusRect(HDC dc, int left, int top, int right, int bottom) = 0;
    virtual bool TextOut(HDC dc, int x, int y, const std::string& text) = 0;
    // The state of a context: background mode and colours (0x00BBGGRR). -1 for an unknown context.
    virtual int SetBkMode(HDC dc, int mode) = 0;
    virtual int GetBkMode(HDC dc) = 0;
    virtual int64_t SetTextColor(HDC dc, uint32_t color) = 0;
    virtual int64_t GetTextColor(HDC dc) = 0;
    virtual int64_t SetBkColor(HDC dc, uint32_t color) = 0;
};

// Installs the backend (null removes it); returns the previous one.
Backend* SetBackend(Backend* backend);

}  // namespace win32::gdi
