/*
 * Talks to the X server behind FLTK about window-manager matters: EWMH window states and types,
 * Motif decoration hints, the transient-for link, activation, window names, and the time of the
 * current input event. Each function that takes an Fl_Window returns at once unless the window is
 * shown and FLTK's display is open, since only then does it have an X window id. Requests to the
 * window manager go as client messages to the root window through one helper. Each setter flushes,
 * so the window manager sees the change without waiting for the next pass of the event loop.
 */
#include "platform/vcl/fltk/X11Hints.h"

#include "platform/vcl/TextLayout.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vcl::fltk {

namespace {

// Builds an EWMH client message about `xid` with up to three data words. It is sent to the root
// window with the substructure masks because that is where the window manager listens for such
// requests.
void SendNetWmMessage(Window xid, const char* type, long a, long b, long c) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(fl_display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    // Propagate is False, so only clients selecting these masks on the root (the window manager)
    // receive the message.
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

// Opens a separate, throwaway connection and closes it again, so this works before FLTK has opened
// fl_display and leaves fl_display untouched.
bool XDisplayOpens() {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

void XSetStayOnTop(Fl_Window* window, bool above) {
    if (window == nullptr || !window->shown() || fl_display == nullptr) return;
    const Window xid = fl_xid(window);
    const Atom aboveAtom = XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False);
    // Before the window manager maps it: the initial state; afterwards: a state change request.
    if (above) {
        // PropModeReplace sets ABOVE as the only state, which is what the window manager reads
        // when it first maps the window. Clearing is left to the message below.
        XChangeProperty(fl_display, xid, XInternAtom(fl_display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&aboveAtom), 1);
    }
    // For _NET_WM_STATE the first word is the action (1 add, 0 remove) and the second is the state
    // atom to change.
    SendNetWmMessage(xid, "_NET_WM_STATE", above ? 1 : 0, static_cast<long>(aboveAtom), 0);
    XFlush(fl_display);
}

void XSetDialogFrame(Fl_Window* window) {
    if (window == nullptr || !window->shown() || fl_display == nullptr) return;
    const Window xid = fl_xid(window);
    const Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(fl_display, xid, XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
    // Motif hints: functions move + close, decorations border + title + menu.
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
    const Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    // Five 32-bit items, one per field of the struct above, which holds its fields as long-sized
    // words to match format 32.
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
    XFlush(fl_display);
}

void XSetModalFor(Fl_Window* window, Fl_Window* owner) {
    if (window == nullptr || !window->shown() || fl_display == nullptr) return;
    const Window xid = fl_xid(window);
    const Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(fl_display, "_NET_WM_STATE_MODAL", False);
    // An owner that is not shown has no X id to point at, so it is treated like a null owner and
    // both hints are taken back.
    if (owner != nullptr && owner->shown()) {
        XSetTransientForHint(fl_display, xid, fl_xid(owner));
        XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&modal), 1);
        // The property alone only counts before mapping; the message covers a window the window
        // manager already manages.
        SendNetWmMessage(xid, "_NET_WM_STATE", 1, static_cast<long>(modal), 0);
    } else {
        // Deleting WM_TRANSIENT_FOR detaches the window from any former owner before MODAL is
        // removed.
        XDeleteProperty(fl_display, xid, XA_WM_TRANSIENT_FOR);
        SendNetWmMessage(xid, "_NET_WM_STATE", 0, static_cast<long>(modal), 0);
    }
    XFlush(fl_display);
}

void XActivate(Fl_Window* window) {
    if (window == nullptr || !window->shown() || fl_display == nullptr) return;
    const Window xid = fl_xid(window);
    XRaiseWindow(fl_display, xid);
    // Source indication 1 marks the request as coming from an application; CurrentTime stands in
    // for a user timestamp.
    SendNetWmMessage(xid, "_NET_ACTIVE_WINDOW", 1, CurrentTime, 0);
    XFlush(fl_display);
}

void XSetTitle(Fl_Window* window, const std::string& title) {
    if (window == nullptr || !window->shown() || fl_display == nullptr) return;
    XSetTitle(static_cast<unsigned long>(fl_xid(window)), title);
}

// Does nothing for a zero id or a closed display. The UTF-8 names are written first and
// unconditionally; the ICCCM names follow.
void XSetTitle(unsigned long xid, const std::string& title) {
    if (fl_display == nullptr || xid == 0) return;
    const Window window = static_cast<Window>(xid);
    const Atom utf8 = XInternAtom(fl_display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    XChangeProperty(fl_display, window, XInternAtom(fl_display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, bytes,
                    length);
    XChangeProperty(fl_display, window, XInternAtom(fl_display, "_NET_WM_ICON_NAME", False), utf8, 8,
                    PropModeReplace, bytes, length);
    // The ICCCM names: Latin-1 text as STRING, any other as COMPOUND_TEXT, converted by Xlib.
    char* list[] = {const_cast<char*>(title.c_str())};
    XTextProperty text{};
    // XStdICCTextStyle yields STRING when every character fits Latin-1 (e.g. "Straße") and
    // COMPOUND_TEXT otherwise (e.g. Japanese). A positive result counts unconvertible characters
    // and is still accepted.
    if (Xutf8TextListToTextProperty(fl_display, list, 1, XStdICCTextStyle, &text) >= Success) {
        XSetWMName(fl_display, window, &text);
        XSetWMIconName(fl_display, window, &text);
        XFree(text.value);
    } else {
        // No conversion: the characters outside Latin-1 become '?', so that the STRING holds
        // what it says.
        std::string latin1;
        // No increment here: NextCodePoint is relied on to move i past each UTF-8 sequence. For
        // example, "Aé日" becomes the bytes 'A', 0xE9, '?'.
        for (size_t i = 0; i < title.size();) {
            const char32_t c = vcl::NextCodePoint(title, i);
            latin1 += c < 0x100 ? static_cast<char>(c) : '?';
        }
        XChangeProperty(fl_display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
        XChangeProperty(fl_display, window, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
    }
    XFlush(fl_display);
}

// Reads the timestamp only from button, motion and key events. Any other event being handled, or
// no event at all, gives 0.
unsigned long XInputTime() {
    if (fl_xevent == nullptr) return 0;
    switch (fl_xevent->type) {
        case ButtonPress:
        case ButtonRelease: return fl_xevent->xbutton.time;
        case MotionNotify: return fl_xevent->xmotion.time;
        case KeyPress:
        case KeyRelease: return fl_xevent->xkey.time;
        default: return 0;
    }
}

}  // namespace vcl::fltk
