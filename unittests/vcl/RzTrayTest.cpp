// The tray icon headless (no tray manager): minimizing iconifies and never hides the window; a
// right click on a docked icon opens its menu, a left click restores. The form shape.
#include <gtest/gtest.h>

#include "platform/vcl/RzForm.h"
#include "platform/vcl/RzTray.h"
#include "platform/win32/win32.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class RzTrayTest : public vcltest::ControlTest {};

TEST_F(RzTrayTest, WithoutATrayManagerMinimizingIconifiesAndRestoringShows) {
    Application->FormCreated(form);  // the main form
    TRzTrayIcon* tray = new TRzTrayIcon(form);
    tray->Hint = "Quillbox";
    tray->Enabled = true;
    form->Show();
    EXPECT_FALSE(tray->Docked());
    tray->MinimizeApp();
    EXPECT_EQ(form->WindowState, wsMinimized);
    EXPECT_FALSE(tray->InTray());
    EXPECT_TRUE(IsWindowVisible(form->Handle));
    tray->RestoreApp();
    EXPECT_EQ(form->WindowState, wsNormal);
    EXPECT_TRUE(form->Active);

    TPopupMenu* menu = new TPopupMenu(form);
    tray->PopupMenu = menu;
    tray->IconClicked(mbRight, 1200, 780);
    EXPECT_TRUE(menu->IsOpen());
    menu->CloseMenu();
}

TEST_F(RzTrayTest, TheFormTakesTheOutlineOfItsPicture) {
    TRzFormShape* shape = Make<TRzFormShape>(0, 0, 540, 390);
    TBitmap outline;
    outline.SetSize(540, 390);
    for (int y = 0; y < 390; ++y)
        for (int x = 0; x < 540; ++x) outline.SetPixelArgb(x, y, x < 10 && y < 10 ? 0x00000000u : 0xFF1E3A5Au);
    shape->Picture->Bitmap->Assign(&outline);
    ASSERT_NE(form->WindowShape(), nullptr);
    EXPECT_EQ(form->WindowShape()->PixelArgb(5, 5) >> 24, 0u);       // the cut corner
    EXPECT_EQ(form->WindowShape()->PixelArgb(200, 200) >> 24, 255u);
    shape->Visible = false;
    EXPECT_EQ(form->WindowShape(), nullptr);
    shape->Visible = true;
    // Dragging the picture moves the form.
    form->Show();
    const int left = form->Left, top = form->Top;
    form->MouseDownAt(mbLeft, 100, 100);
    form->MouseMoveAt(130, 90, ssLeft);
    form->MouseUpAt(mbLeft, 130, 90);
    EXPECT_EQ(form->Left, left + 30);
    EXPECT_EQ(form->Top, top - 10);
}

}  // namespace
