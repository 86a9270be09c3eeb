// The notification area on X: the freedesktop system-tray protocol. A tray manager owns the
// selection _NET_SYSTEM_TRAY_S<screen>; an icon is a small window of ours that asks the manager,
// by a _NET_SYSTEM_TRAY_OPCODE client message (SYSTEM_TRAY_REQUEST_DOCK), to embed it (XEMBED).
// The window is a square of the tray's icon size: its size hints ask for that square (an
// embedder sizes its icons by their hints, and shrinks one without hints to a pixel's width),
// and when the tray gives it another height (a horizontal tray) or width (a vertical one) it asks
// for that square instead. It draws the icon scaled to its square on the tray's own background
// and reports the mouse buttons released over it; its name (the hint) is what trays show as the
// tooltip.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/fltk/FltkPaint.h"
#include "platform/vcl/fltk/X11Hints.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace vcl::fltk {

namespace {

// The side of an icon when the tray names none: the common size of a panel's icons.
constexpr int kDefaultIconSide = 22;

Atom TraySelection() {
    char name[64];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", fl_screen);
    return XInternAtom(fl_display, name, False);
}

// A CARDINAL property of the manager's window, or `fallback` when it has none.
long ManagerCardinal(::Window manager, const char* name, long fallback) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = fallback;
    if (XGetWindowProperty(fl_display, manager, XInternAtom(fl_display, name, False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1)
        value = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    return value;
}

// The icon (ARGB rows) scaled to a square of `side`: each pixel the average of the part of the
// picture it covers, weighted by alpha, so that edges stay clean both ways.
std::vector<uint32_t> ScaledIcon(const std::vector<uint32_t>& pixels, int width, int height, int side) {
    std::vector<uint32_t> out(static_cast<size_t>(side) * side, 0);
    if (width <= 0 || height <= 0 || side <= 0) return out;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The source rectangle [x0, x1) x [y0, y1) in picture pixels.
            const double x0 = static_cast<double>(x) * width / side, x1 = static_cast<double>(x + 1) * width / side;
            const double y0 = static_cast<double>(y) * height / side, y1 = static_cast<double>(y + 1) * height / side;
            double a = 0, r = 0, g = 0, b = 0, area = 0;
            for (int sy = static_cast<int>(y0); sy < height && sy < y1; ++sy) {
                const double hy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < width && sx < x1; ++sx) {
                    const double w = hy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const uint32_t p = pixels[static_cast<size_t>(sy) * width + sx];
                    const double alpha = (p >> 24) / 255.0;
                    a += w * alpha;
                    r += w * alpha * ((p >> 16) & 0xFF);
                    g += w * alpha * ((p >> 8) & 0xFF);
                    b += w * alpha * (p & 0xFF);
                    area += w;
                }
            }
            if (area <= 0 || a <= 0) continue;
            const auto channel = [&](double sum) { return static_cast<uint32_t>(std::min(255.0, sum / a + 0.5)); };
            const uint32_t alpha = static_cast<uint32_t>(std::min(255.0, 255.0 * a / area + 0.5));
            out[static_cast<size_t>(y) * side + x] = (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    return out;
}

class TrayIcon final : public vcl::TrayPeer {
public:
    TrayIcon(vcl::TrayClient& client, ::Window manager)
        : client_(client),
          vertical_(ManagerCardinal(manager, "_NET_SYSTEM_TRAY_ORIENTATION", 0) == 1),
          side_(static_cast<int>(std::clamp<long>(
              ManagerCardinal(manager, "_NET_SYSTEM_TRAY_ICON_SIZE", kDefaultIconSide), 8, 256))),
          windowWidth_(side_),
          windowHeight_(side_) {
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = ParentRelative;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        window_ = XCreateWindow(fl_display, RootWindow(fl_display, fl_screen), 0, 0, static_cast<unsigned>(side_),
                                static_cast<unsigned>(side_), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixmap | CWEventMask, &attributes);
        AskForSquare(side_);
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
        scaledSide_ = 0;
        Paint();
    }

    void SetHint(const std::string& hint) override { XSetTitle(static_cast<unsigned long>(window_), hint); }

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
                self->Resized(e.xconfigure.width, e.xconfigure.height);
                return 1;
            case ButtonPress:
                PressElsewhere();
                return 1;
            case ButtonRelease: {
                const Controls::TMouseButton button = e.xbutton.button == Button3 ? Controls::mbRight : Controls::mbLeft;
                if (e.xbutton.button == Button1 || e.xbutton.button == Button3)
                    self->client_.TrayMouseUp(button, e.xbutton.x_root, e.xbutton.y_root);  // may free self
                return 1;
            }
            default: return e.type == MapNotify || e.type == ReparentNotify ? 1 : 0;
        }
    }

    // Asks the embedder for a square of `side` pixels.
    void AskForSquare(int side) {
        side_ = side;
        XSizeHints* hints = XAllocSizeHints();
        if (hints == nullptr) return;
        hints->flags = PMinSize | PBaseSize;
        hints->min_width = hints->base_width = side;
        hints->min_height = hints->base_height = side;
        XSetWMNormalHints(fl_display, window_, hints);
        XFree(hints);
        XFlush(fl_display);
    }

    // The tray gave the window a size: the side it fixes (the height of a horizontal tray, the
    // width of a vertical one) is the icon's size from now on.
    void Resized(int width, int height) {
        windowWidth_ = std::max(1, width);
        windowHeight_ = std::max(1, height);
        const int side = vertical_ ? windowWidth_ : windowHeight_;
        if (side != side_) AskForSquare(side);
        Paint();
    }

    // The icon scaled to the window's square, centred, its opaque pixels over the tray's
    // background.
    void Paint() {
        XClearWindow(fl_display, window_);
        if (pixels_.empty()) return;
        const int side = std::min(windowWidth_, windowHeight_);
        if (side != scaledSide_) {
            scaled_ = ScaledIcon(pixels_, width_, height_, side);
            scaledSide_ = side;
        }
        GC gc = XCreateGC(fl_display, window_, 0, nullptr);
        const int left = (windowWidth_ - side) / 2, top = (windowHeight_ - side) / 2;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const uint32_t p = scaled_[static_cast<size_t>(y) * side + x];
                if ((p >> 24) < 0x80) continue;
                XSetForeground(fl_display, gc, p & 0xFFFFFF);
                XDrawPoint(fl_display, window_, gc, left + x, top + y);
            }
        XFreeGC(fl_display, gc);
        XFlush(fl_display);
    }

    vcl::TrayClient& client_;
    ::Window window_ = 0;
    const bool vertical_;
    int side_;  // the square the window asks for
    int windowWidth_, windowHeight_;
    int width_ = 0, height_ = 0;  // the icon's picture
    std::vector<uint32_t> pixels_;
    std::vector<uint32_t> scaled_;  // the picture at scaledSide_
    int scaledSide_ = 0;
};

}  // namespace

bool TrayManagerPresent() { return XGetSelectionOwner(fl_display, TraySelection()) != 0; }

std::unique_ptr<vcl::TrayPeer> DockTrayIcon(vcl::TrayClient& client) {
    const ::Window manager = XGetSelectionOwner(fl_display, TraySelection());
    if (manager == 0) return nullptr;
    return std::make_unique<TrayIcon>(client, manager);
}

}  // namespace vcl::fltk
