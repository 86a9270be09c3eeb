/*
 * Claims the screen's system-tray selection on an X display with a 1x1 window, then gives it up
 * and closes the display on destruction. Owns asks the server whether that window still holds the
 * selection. If the display fails to open, every step is skipped.
 */
#include "unittests/toolbox/TestTrayManager.h"

#include <X11/Xlib.h>

namespace toolboxtest {

struct TestTrayManager::X {
    Display* display = nullptr;
    ::Window window = 0;
    Atom selection = 0;
};

TestTrayManager::TestTrayManager(const std::string& display) : x_(new X) {
    x_->display = XOpenDisplay(display.c_str());
    if (x_->display == nullptr) return;
    const int screen = DefaultScreen(x_->display);
    x_->window = XCreateSimpleWindow(x_->display, RootWindow(x_->display, screen), 0, 0, 1, 1, 0, 0, 0);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    x_->selection = XInternAtom(x_->display, name.c_str(), False);
    XSetSelectionOwner(x_->display, x_->selection, x_->window, CurrentTime);
    // Flushes the claim to the server before the constructor returns.
    XSync(x_->display, False);
}

TestTrayManager::~TestTrayManager() {
    if (x_->display == nullptr) return;
    XSetSelectionOwner(x_->display, x_->selection, None, CurrentTime);
    XDestroyWindow(x_->display, x_->window);
    XCloseDisplay(x_->display);
}

bool TestTrayManager::Owns() const {
    return x_->display != nullptr && XGetSelectionOwner(x_->display, x_->selection) == x_->window;
}

}  // namespace toolboxtest
