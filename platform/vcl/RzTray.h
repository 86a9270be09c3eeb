// TRzTrayIcon: the window's icon in the notification area of the desktop.
//
// Enabled with a display whose tray manager owns the freedesktop system-tray selection, the icon
// is docked there: its tooltip is Hint, a left click restores the application, a right click
// opens PopupMenu at the mouse. MinimizeApp then withdraws the application's windows into the
// tray (InTray). Without a tray manager (or headless) MinimizeApp only minimizes the windows,
// so that a window is never hidden without a way back; RestoreApp brings them back either way.
#pragma once

#include <memory>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

namespace Rztray {

class TRzTrayIcon : public TComponent {
public:
    explicit TRzTrayIcon(TComponent* AOwner);
    ~TRzTrayIcon() override;

    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    AnsiString GetHint() const { return hint_; }
    void SetHint(AnsiString hint);
    int GetIconIndex() const { return iconIndex_; }
    void SetIconIndex(int index);
    VCL_PROPERTY(TRzTrayIcon, bool, Enabled, GetEnabled, SetEnabled);
    VCL_PROPERTY(TRzTrayIcon, AnsiString, Hint, GetHint, SetHint);
    VCL_PROPERTY(TRzTrayIcon, int, IconIndex, GetIconIndex, SetIconIndex);

    // The pictures of the icon (IconIndex chooses one; without a list, the project's own icon).
    Imglist::TImageList* Icons = nullptr;
    Menus::TPopupMenu* PopupMenu = nullptr;
    TNotifyEvent OnMinimizeApp;
    TNotifyEvent OnRestoreApp;

    // Minimizes the application; with a docked icon its windows leave the screen and the task
    // bar until RestoreApp.
    void MinimizeApp();
    // Shows the application's windows again, restored, the main form in front.
    void RestoreApp();
    // The windows are withdrawn into the tray now.
    bool InTray() const { return inTray_; }
    // The icon is docked in a tray manager now.
    bool Docked() const { return peer_ != nullptr; }

    // What the docked icon reports (the display calls these; tests may too).
    void IconClicked(Controls::TMouseButton button, int screenX, int screenY);

private:
    class Client;
    void Dock();
    void ShowIcon();

    bool enabled_ = false;
    AnsiString hint_;
    int iconIndex_ = 0;
    bool inTray_ = false;
    std::unique_ptr<Client> client_;
    std::unique_ptr<vcl::TrayPeer> peer_;
};

}  // namespace Rztray

using namespace Rztray;
