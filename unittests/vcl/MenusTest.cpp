// Popup menus with an image list: the items as shown, a choice runs the item after the menu
// closed, separators and disabled items are not chosen, images drawn beside the captions.
#include <gtest/gtest.h>

#include "platform/vcl/Menus.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class MenusTest : public vcltest::ControlTest {
protected:
    MenusTest() {
        // The image list and the popup menu are given the form as owner, and no destructor here
        // deletes them.
        images = new TImageList(form);
        TBitmap check;
        check.SetSize(16, 16);
        check.Canvas->Brush->Color = clLime;
        check.Canvas->FillRect(TRect(0, 0, 16, 16));
        // Two copies of the same lime square make indices 0 and 1 valid, so Count is 2 and
        // GetBitmap(2) fails in RowsAndImagesAsShown.
        images->Add(&check, nullptr);
        images->Add(&check, nullptr);
        menu = new TPopupMenu(form);
        menu->Images = images;
        // The "-" caption becomes the separator at index 2, which takes no click and has a shorter
        // row.
        for (const char* caption : {"Stay on Corner", "Firmware Update", "-", "Close Quillbox"}) {
            auto* item = new TMenuItem(form);
            item->Caption = caption;
            // Each handler records its caption, so a non-empty `chosen` means some item ran.
            item->OnClick = [this, item](TObject*) { chosen.push_back(item->Caption.str()); };
            menu->Items->Add(item);
        }
    }
    TImageList* images;
    TPopupMenu* menu;
    std::vector<std::string> chosen;
};

TEST_F(MenusTest, AChoiceClosesTheMenuThenRunsTheItem) {
    bool openWhenRun = true;
    // `openWhenRun` starts true, so the check below also fails if this handler never runs.
    menu->Items->Items[3]->OnClick = [&](TObject*) { openWhenRun = menu->IsOpen(); };
    menu->Popup(600, 400);
    EXPECT_TRUE(menu->IsOpen());
    menu->ChooseItem(menu->Items->Items[3]);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_FALSE(openWhenRun);
    // Neither the disabled item 1 nor the separator 2 appends to `chosen`, and item 3's recording
    // handler was replaced above, so `chosen` stays empty.
    menu->Items->Items[1]->Enabled = false;
    menu->ChooseItem(menu->Items->Items[1]);
    menu->ChooseItem(menu->Items->Items[2]);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenusTest, RowsAndImagesAsShown) {
    const TSize size = menu->MenuSize();
    EXPECT_GE(size.cx, 140);
    // A 2-pixel border at top and bottom, three 26-pixel item rows and a 9-pixel separator give 2
    // + 78 + 9 + 2 = 91.
    EXPECT_EQ(size.cy, 2 + 26 * 3 + 9 + 2);
    // y = 33 lies in the second row, which spans 28 to 53.
    EXPECT_EQ(menu->ItemAt(10, 2 + 26 + 5), menu->Items->Items[1]);
    // y = 58 lies in the separator band, 54 to 62.
    EXPECT_EQ(menu->ItemAt(10, 2 + 52 + 4), nullptr);  // the separator
    menu->Items->Items[0]->ImageIndex = 1;
    TBitmap shot;
    shot.SetSize(size.cx, size.cy);
    menu->PaintMenu(*shot.Canvas);
    // The image sits at x 15, and the first row's centre is y 2 + 13 = 15.
    EXPECT_EQ(shot.Pixel(15, 2 + 13), clLime);   // image 1 beside "Stay on Corner"
    EXPECT_NE(shot.Pixel(15, 2 + 26 + 13), clLime);
    EXPECT_EQ(images->Count, 2);
    TBitmap copy;
    EXPECT_TRUE(images->GetBitmap(1, &copy));
    EXPECT_EQ(copy.Width, 16);
    EXPECT_FALSE(images->GetBitmap(2, &copy));
}

}  // namespace
