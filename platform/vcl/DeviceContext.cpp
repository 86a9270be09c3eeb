// The Win32 painting functions over the class library's canvases: GetDC of a control gives the
// context of its face (TControl::FaceCanvas), BitBlt copies between contexts, TextOutA draws in
// the context's text colour.
#include "platform/vcl/DeviceContext.h"

#include <mutex>
#include <set>

#include "platform/vcl/Controls.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_messages.h"

namespace Graphics::detail {

namespace {
// Both are allocated once and never deleted, so they stay usable by calls made while other statics
// are being destroyed.
std::mutex& ContextMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::set<DeviceContext*>& Contexts() {
    static auto* contexts = new std::set<DeviceContext*>;
    return *contexts;
}
}  // namespace

// Every access to the set goes through the mutex, so contexts may be registered from any thread.
void RegisterContext(DeviceContext* dc) {
    std::lock_guard<std::mutex> lock(ContextMutex());
    Contexts().insert(dc);
}

void UnregisterContext(DeviceContext* dc) {
    std::lock_guard<std::mutex> lock(ContextMutex());
    Contexts().erase(dc);
}

// An HDC is the DeviceContext's address. The cast does not dereference it, and only a registered
// address is returned, so a stale or foreign handle gives null.
DeviceContext* ContextOf(HDC dc) {
    auto* context = reinterpret_cast<DeviceContext*>(dc);
    std::lock_guard<std::mutex> lock(ContextMutex());
    return Contexts().count(context) != 0 ? context : nullptr;
}

}  // namespace Graphics::detail

namespace vcl {

namespace {

using Graphics::detail::ContextOf;
using Graphics::detail::DeviceContext;

class Painting final : public win32::gdi::Backend {
public:
    // Maps the window to its control and the control to its face canvas. It gives null when the
    // window is not a control or the control has no face.
    HDC GetDC(HWND window) override {
        Controls::TControl* control = Controls::FindControl(window);
        TCanvas* face = control != nullptr ? control->FaceCanvas() : nullptr;
        return face != nullptr ? face->Handle() : nullptr;
    }

    // Fails for a handle that is no live context. Otherwise it tells the control that its face was
    // drawn on.
    bool ReleaseDC(HWND window, HDC dc) override {
        if (ContextOf(dc) == nullptr) return false;
        if (Controls::TControl* control = Controls::FindControl(window)) control->FaceChanged();
        return true;
    }

    bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy) override {
        DeviceContext* to = ContextOf(dest);
        DeviceContext* from = ContextOf(source);
        if (to == nullptr || from == nullptr) return false;
        // Both contexts are live, so an empty area counts as success with nothing copied.
        if (width <= 0 || height <= 0) return true;
        to->canvas->CopyRect(TRect(x, y, x + width, y + height), from->canvas, TRect(sx, sy, sx + width, sy + height));
        return true;
    }

    bool DrawFocusRect(HDC dc, int left, int top, int right, int bottom) override {
        DeviceContext* context = ContextOf(dc);
        if (context == nullptr) return false;
        context->canvas->DrawFocusRect(TRect(left, top, right, bottom));
        return true;
    }

    bool TextOut(HDC dc, int x, int y, const std::string& text) override {
        DeviceContext* context = ContextOf(dc);
        if (context == nullptr) return false;
        TCanvas& canvas = *context->canvas;
        // Saves the canvas's colours and brush style, applies the context's text state for this
        // one call, and puts them back afterwards. TRANSPARENT becomes bsClear, so no background
        // box is drawn.
        const TColor oldColor = canvas.Font->Color;
        const TColor oldBrush = canvas.Brush->Color;
        const TBrushStyle oldStyle = canvas.Brush->Style;
        canvas.Font->Color = static_cast<TColor>(context->textColor);
        canvas.Brush->Color = static_cast<TColor>(context->bkColor);
        canvas.Brush->Style = context->bkMode == TRANSPARENT ? bsClear : bsSolid;
        canvas.TextOut(x, y, text);
        canvas.Font->Color = oldColor;
        canvas.Brush->Color = oldBrush;
        canvas.Brush->Style = oldStyle;
        return true;
    }

    // Each setter returns the previous value, or -1 for an unknown context.
    int SetBkMode(HDC dc, int mode) override { return static_cast<int>(Exchange(dc, &DeviceContext::bkMode, mode)); }
    int GetBkMode(HDC dc) override { return static_cast<int>(Read(dc, &DeviceContext::bkMode)); }
    int64_t SetTextColor(HDC dc, uint32_t color) override { return Exchange(dc, &DeviceContext::textColor, color); }
    int64_t GetTextColor(HDC dc) override { return Read(dc, &DeviceContext::textColor); }
    int64_t SetBkColor(HDC dc, uint32_t color) override { return Exchange(dc, &DeviceContext::bkColor, color); }

private:
    // A field of a context: its value (-1 for an unknown context), and its value replaced.
    template <class T>
    static int64_t Read(HDC dc, T DeviceContext::*field) {
        DeviceContext* context = ContextOf(dc);
        return context == nullptr ? -1 : static_cast<int64_t>(context->*field);
    }
    // The stored modes and colours are never negative once widened to int64_t, so old >= 0 shows
    // that the context is live before it is written to.
    template <class T>
    static int64_t Exchange(HDC dc, T DeviceContext::*field, T value) {
        const int64_t old = Read(dc, field);
        if (old >= 0) ContextOf(dc)->*field = value;
        return old;
    }
};

}  // namespace

void InstallPaintingFunctions() {
    static Painting painting;
    // The static initializer runs SetBackend only on the first call, and C++ makes that
    // initialization thread-safe.
    static const bool installed = (win32::gdi::SetBackend(&painting), true);
    (void)installed;
}

}  // namespace vcl
