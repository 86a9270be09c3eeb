// What the files of the FLTK display share: a paint device over the FLTK window being drawn, and
// the key codes of FLTK as the class library's virtual keys. Internal to the display.
#pragma once

#include <memory>

#include "platform/vcl/Display.h"
#include "platform/vcl/Graphics.h"

namespace vcl::fltk {

// Draws on the current FLTK window (inside its draw()).
std::unique_ptr<Graphics::detail::PaintDevice> MakeWindowDevice();

// The virtual-key code of an FLTK key (0 for none).
unsigned short VirtualKey(int flKey);

// A press on a window of the display that is no form's (a pop-up, the tray icon): the press
// after it is no double click's second.
void PressElsewhere();

// Pop-ups (FltkPopup.cpp): a borderless window above the others; with `grab` it takes all input
// until it closes.
std::unique_ptr<vcl::PopupPeer> ShowPopupWindow(vcl::PopupClient& client, int screenX, int screenY, bool grab);
// The same window showing a tooltip text, taking no input.
std::unique_ptr<vcl::PopupPeer> ShowTooltip(const std::string& text, int screenX, int screenY);

// The notification area (FltkTray.cpp): whether a tray manager owns the system-tray selection of
// the default screen, and an icon docked there.
bool TrayManagerPresent();
std::unique_ptr<vcl::TrayPeer> DockTrayIcon(vcl::TrayClient& client);

}  // namespace vcl::fltk
