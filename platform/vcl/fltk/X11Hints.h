// What the FLTK backend asks of X11 directly: window-manager hints and activation. Kept apart
// in X11Hints.cpp, the only file of the backend that includes the X11 headers (their BOOL and
// None clash with the Win32 and class-library names).
#pragma once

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

}  // namespace vcl::fltk
