/*
 * TRzTrayIcon docks an icon through the display's tray interface while enabled; a private Client
 * forwards the tray's clicks to IconClicked and its double click to RestoreApp. Dock creates the
 * peer and then pushes hint and icon, while SetHint and SetIconIndex update a peer that exists.
 * MinimizeApp hides the main form only when a peer exists and records that in inTray_, which
 * RestoreApp reads to show the window again.
 */
#include "platform/vcl/RzTray.h"

#include "platform/vcl/Forms.h"
#include "platform/win32/win32_window.h"

namespace Rztray {

class TRzTrayIcon::Client final : public vcl::TrayClient {
public:
    explicit Client(TRzTrayIcon& icon) : icon_(icon) {}
    void TrayMouseUp(Controls::TMouseButton button, int screenX, int screenY) override {
        icon_.IconClicked(button, screenX, screenY);
    }
    void TrayDoubleClick() override { icon_.RestoreApp(); }

private:
    TRzTrayIcon& icon_;
};

TRzTrayIcon::TRzTrayIcon(TComponent* AOwner) : TComponent(AOwner), client_(std::make_unique<Client>(*this)) {}

// The peer is released while client_, which it was created with, still exists.
TRzTrayIcon::~TRzTrayIcon() { peer_.reset(); }

void TRzTrayIcon::SetEnabled(bool enabled) {
    // Setting the same value does nothing, so enabling twice never creates a second peer.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_)
        Dock();
    else
        peer_.reset();
}

void TRzTrayIcon::SetHint(AnsiString hint) {
    hint_ = hint;
    if (peer_) peer_->SetHint(hint_.str());
}

void TRzTrayIcon::SetIconIndex(int index) {
    iconIndex_ = index;
    ShowIcon();
}

void TRzTrayIcon::Dock() {
    vcl::Display* display = vcl::TheDisplay();
    // Without a display or tray the peer stays null and Docked is false; MinimizeApp tries again.
    if (display == nullptr || !display->TrayAvailable()) return;
    peer_ = display->CreateTrayIcon(*client_);
    if (!peer_) return;
    peer_->SetHint(hint_.str());
    ShowIcon();
}

void TRzTrayIcon::ShowIcon() {
    if (!peer_) return;
    // A null list or no image at the index falls back to the file.
    const TBitmap* image = Icons != nullptr ? Icons->Image(iconIndex_) : nullptr;
    if (image != nullptr) {
        peer_->SetIcon(*image);
        return;
    }
    TPicture own;
    try {
        own.LoadFromFile("tray-16.png");
    } catch (const Exception&) {
        // A file that fails to load leaves the icon as it was.
        return;
    }
    peer_->SetIcon(*own.Bitmap);
}

void TRzTrayIcon::MinimizeApp() {
    // A tray manager may have come (or gone) since the icon was enabled.
    if (enabled_ && !peer_) Dock();
    Application->Minimize();
    // Without a peer the main form is only minimized, never hidden, so it keeps a way back.
    if (peer_ && Application->MainForm != nullptr) {
        Forms::TCustomForm* main = Application->MainForm;
        if (main->Peer() != nullptr) main->Peer()->Withdraw();
        if (main->HandleAllocated()) win32::window::SetVisible(main->Handle, false);
        inTray_ = true;
    }
    if (OnMinimizeApp) OnMinimizeApp(this);
}

void TRzTrayIcon::RestoreApp() {
    Forms::TCustomForm* main = Application->MainForm;
    // Read before clearing, so the window is shown again only when MinimizeApp hid it.
    const bool wasInTray = inTray_;
    inTray_ = false;
    Application->Restore();
    // A main form that is not visible stays hidden.
    if (main != nullptr && main->Visible) {
        if (wasInTray && main->HandleAllocated()) win32::window::SetVisible(main->Handle, true);
        if (main->Peer() != nullptr) {
            main->Peer()->Restore();
            main->Peer()->Activate();
        } else {
            main->Activated();
        }
    }
    // A modal dialog open in the program comes back in front of the window.
    Forms::BringModalRunForward();
    if (OnRestoreApp) OnRestoreApp(this);
}

void TRzTrayIcon::IconClicked(Controls::TMouseButton button, int screenX, int screenY) {
    // Other buttons, or a right click without PopupMenu, do nothing.
    if (button == mbLeft) {
        RestoreApp();
    } else if (button == mbRight && PopupMenu != nullptr) {
        PopupMenu->Popup(screenX, screenY);
    }
}

}  // namespace Rztray
