// The notification area on X: the freedesktop system-tray protocol. A tray manager owns the
// selection _NET_SYSTEM_TRAY_S<screen>; an icon is a small window of ours that asks the manager,
// by a _NET_SYSTEM_TRAY_OPCODE client message (SYSTEM_TRAY_REQUEST_DOCK), to embed it (XEMBED).
// The window draws the icon on the tray's own background and reports the mouse buttons released
// over it; its name (the hint) is what trays show as the tooltip.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/fltk/FltkPaint.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace vcl::fltk {

namespace {

Atom TraySelection() {
    char name[64];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", fl_screen);
    return XInternAtom(fl_display, name, False);
}

class TrayIcon final : public vcl::TrayPeer {
public:
    TrayIcon(vcl::TrayClient& client, ::Window manager) : client_(client) {
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = ParentRelative;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        window_ = XCreateWindow(fl_display, RootWindow(fl_display, fl_screen), 0, 0, 22, 22, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
        // XEMBED: version 0, mapped by the embedder.
        const long info[2] = {0, 1};
        XChangeProperty(fl_display, window_, XInternAtom(fl_display, "_XEMBED_INFO", False),
                        XInternAtom(fl_display, "_XEMBED_INFO", False), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
        XClassHint hint{const_cast<char*>("quillbox-tray"), const_cast<char*>("Quillbox")};
        XSetClassHint(fl_display, window_, &hint);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = manager;
        request.xclient.message_type = XInternAtom(fl_display, "_NET_SYSTEM_TRAY_OPCODE", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = CurrentTime;
        request.xclient.data.l[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
        request.xclient.data.l[2] = static_cast<long>(window_);
        XSendEvent(fl_display, manager, False, NoEventMask, &request);
        XFlush(fl_display);
        Fl::add_system_handler(&TrayIcon::Handle, this);
    }

    ~TrayIcon() override {
        Fl::remove_system_handler(&TrayIcon::Handle);
        XDestroyWindow(fl_display, window_);
        XFlush(fl_display);
    }

    void SetIcon(const Graphics::TBitmap& icon) override {
        width_ = icon.Width;
        height_ = icon.Height;
        pixels_ = icon.Pixels();
        Paint();
    }

    void SetHint(const std::string& hint) override {
        XStoreName(fl_display, window_, hint.c_str());
        XChangeProperty(fl_display, window_, XInternAtom(fl_display, "_NET_WM_NAME", False),
                        XInternAtom(fl_display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hint.data()), static_cast<int>(hint.size()));
        XFlush(fl_display);
    }

private:
    static int Handle(void* event, void* data) {
        auto* self = static_cast<TrayIcon*>(data);
        const XEvent& e = *static_cast<const XEvent*>(event);
        if (e.xany.window != self->window_) return 0;
        switch (e.type) {
            case Expose:
                if (e.xexpose.count == 0) self->Paint();
                return 1;
            case ConfigureNotify:
                self->size_ = std::max(1, std::min(e.xconfigure.width, e.xconfigure.height));
                self->Paint();
                return 1;
            case ButtonRelease: {
                const Controls::TMouseButton button = e.xbutton.button == Button3 ? Controls::mbRight : Controls::mbLeft;
                if (e.xbutton.button == Button1 || e.xbutton.button == Button3)
                    self->client_.TrayMouseUp(button, e.xbutton.x_root, e.xbutton.y_root);  // may free self
                return 1;
            }
            default: return e.type == ButtonPress || e.type == MapNotify || e.type == ReparentNotify ? 1 : 0;
        }
    }

    // The icon centred in the window, its opaque pixels over the tray's background.
    void Paint() {
        XClearWindow(fl_display, window_);
        if (pixels_.empty()) return;
        GC gc = XCreateGC(fl_display, window_, 0, nullptr);
        const int left = (size_ - width_) / 2, top = (size_ - height_) / 2;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
                if ((p >> 24) < 0x80) continue;
                XSetForeground(fl_display, gc, p & 0xFFFFFF);
                XDrawPoint(fl_display, window_, gc, left + x, top + y);
            }
        XFreeGC(fl_display, gc);
        XFlush(fl_display);
    }

    vcl::TrayClient& client_;
    ::Window window_ = 0;
    int width_ = 0, height_ = 0, size_ = 22;
    std::vector<uint32_t> pixels_;
};

}  // namespace

bool TrayManagerPresent() { return XGetSelectionOwner(fl_display, TraySelection()) != 0; }

std::unique_ptr<vcl::TrayPeer> DockTrayIcon(vcl::TrayClient& client) {
    const ::Window manager = XGetSelectionOwner(fl_display, TraySelection());
    if (manager == 0) return nullptr;
    return std::make_unique<TrayIcon>(client, manager);
}

}  // namespace vcl::fltk
