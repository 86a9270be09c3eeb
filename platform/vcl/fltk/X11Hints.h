// What the FLTK backend asks of X11 directly: window-manager hints and activation. Kept apart
// in X11Hints.cpp, the only file of the backend that includes the X11 headers (their BOOL and
// None clash with the Win32 and class-library names).
#pragma once

#include <string>

class Fl_Window;

namespace vcl::fltk {

// Whether an X display can be opened with the environment's DISPLAY.
bool XDisplayOpens();
// Asks the window manager to keep the (shown) window above the others, or not.
void XSetStayOnTop(Fl_Window* window, bool above);
// Marks the (shown) window as a dialog whose frame offers only move and close.
void XSetDialogFrame(Fl_Window* window);
// Keeps the (shown) window above `owner` (transient for it) and marks it modal; a null owner
// takes both back.
void XSetModalFor(Fl_Window* window, Fl_Window* owner);
// Raises the (shown) window and asks for the input focus.
void XActivate(Fl_Window* window);
// Names the (shown) window, `title` in UTF-8: _NET_WM_NAME and _NET_WM_ICON_NAME as UTF8_STRING,
// and WM_NAME and WM_ICON_NAME for window managers that read only those, as STRING when every
// character is Latin-1 and as COMPOUND_TEXT otherwise (never UTF-8 bytes typed as Latin-1).
void XSetTitle(Fl_Window* window, const std::string& title);
// The same for an X window of the display that is no FLTK window (the tray icon's).
void XSetTitle(unsigned long xid, const std::string& title);
// The X server's time of the input event being handled (a button press), in milliseconds; 0
// when the event carries none.
unsigned long XInputTime();

}  // namespace vcl::fltk
