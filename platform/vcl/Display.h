// The display behind the class library: headless (no display; forms are plain objects) or the
// FLTK backend (platform/vcl/fltk), which draws the same forms in real windows. The backend is
// opened once, when the first form is made, if the environment has a display (DISPLAY set) and
// does not ask for none (QUILLBOX_HEADLESS=1). The system's code never sees which is in use.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/Graphics.h"

namespace Controls {
enum TMouseButton : int;
}

namespace Forms {
class TCustomForm;
}

namespace vcl {

// A form's real window. Every call comes from the main thread.
class FormPeer {
public:
    virtual ~FormPeer() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Caption, position, size, border or stay-on-top changed.
    virtual void Update() = 0;
    virtual void Invalidate() = 0;
    // Raises the window and gives it the focus.
    virtual void Activate() = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    // The window's outline: only the pixels of `mask` (client size) with alpha above zero belong
    // to the window; null gives the whole rectangle back.
    virtual void SetShape(const Graphics::TBitmap* mask) { (void)mask; }
    // A tooltip with the text near a screen point; HideHint takes it away.
    virtual void ShowHint(const std::string& text, int screenX, int screenY) {
        (void)text, (void)screenX, (void)screenY;
    }
    virtual void HideHint() {}
    // Withdraws the window from the screen and the task bar without closing it (the tray holds it).
    virtual void Withdraw() { Hide(); }
    // The window of a modal run: kept above `owner`'s window (transient for it) and marked modal
    // for the window manager; null: no owner any more.
    virtual void SetModalOwner(FormPeer* owner) { (void)owner; }
};

// What a pop-up window shows (a combo box's drop-down list, a popup menu): it paints itself in
// its size and hears the mouse and keys in its own coordinates. A pop-up that grabs takes all
// input until it closes; a click outside it or Escape dismisses it.
class PopupClient {
public:
    virtual ~PopupClient() = default;
    virtual Types::TSize PopupSize() = 0;
    virtual void PaintPopup(Graphics::TCanvas& canvas) = 0;
    virtual void PopupMouseMove(int x, int y) = 0;
    // The left button went up over the point (a choice).
    virtual void PopupClick(int x, int y) = 0;
    virtual void PopupKey(unsigned short key) = 0;
    // A click outside it or Escape asks to close it: the client destroys its PopupPeer (the
    // display deletes the window later).
    virtual void PopupDismissed() = 0;
};

// A shown pop-up; destroying it closes it.
class PopupPeer {
public:
    virtual ~PopupPeer() = default;
    virtual void Invalidate() = 0;
};

// What a notification-area icon reports.
class TrayClient {
public:
    virtual ~TrayClient() = default;
    virtual void TrayMouseUp(Controls::TMouseButton button, int screenX, int screenY) = 0;
    virtual void TrayDoubleClick() = 0;
};

// An icon docked in the notification area of the desktop (the freedesktop system-tray protocol);
// destroying it removes it.
class TrayPeer {
public:
    virtual ~TrayPeer() = default;
    virtual void SetIcon(const Graphics::TBitmap& icon) = 0;
    virtual void SetHint(const std::string& hint) = 0;
};

class Display {
public:
    virtual ~Display() = default;
    virtual std::unique_ptr<FormPeer> CreatePeer(Forms::TCustomForm& form) = 0;
    virtual Types::TSize ScreenSize() = 0;
    // Shows a pop-up with its top-left corner at a screen point (moved to stay on the screen).
    virtual std::unique_ptr<PopupPeer> ShowPopup(PopupClient& client, int screenX, int screenY, bool grab) {
        (void)client, (void)screenX, (void)screenY, (void)grab;
        return nullptr;
    }
    // Whether a tray manager owns the desktop's system-tray selection now.
    virtual bool TrayAvailable() { return false; }
    // Docks an icon in the tray; null when there is no tray manager.
    virtual std::unique_ptr<TrayPeer> CreateTrayIcon(TrayClient& client) {
        (void)client;
        return nullptr;
    }
};

// The display in use, opened on the first call when wanted; null when headless.
Display* TheDisplay();
// Whether the environment asks for a display (DISPLAY set, QUILLBOX_HEADLESS not "1").
bool DisplayWanted();
// Tests: never open a display in this process (whatever the environment says).
void ForceHeadless();

// The screen size: the display's, or 1280 × 800 headless.
Types::TSize ScreenSize();

// How the display backend is opened: the backend registers its opener when it is linked into
// the program (platform/vcl/fltk does so); with none registered the class library stays headless.
// The opener returns null when the display cannot be opened.
using DisplayOpener = Display* (*)();
void RegisterDisplayOpener(DisplayOpener open);

// Opens the FLTK backend (platform/vcl/fltk, which registers it).
Display* OpenFltkDisplay();

}  // namespace vcl
