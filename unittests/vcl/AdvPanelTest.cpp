// Panels with a background picture, and the scroll box that moves its children.
#include <gtest/gtest.h>

#include "platform/vcl/AdvPanel.h"
#include "platform/vcl/AdvScrollBox.h"
#include "platform/vcl/StdCtrls.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class AdvPanelTest : public vcltest::ControlTest {};

TEST_F(AdvPanelTest, APanelPaintsItsColourThenItsPictureAndABorder) {
    TAdvPanel* panel = Make<TAdvPanel>(8, 80, 524, 258);
    panel->Color = TColor(0x3A2412);
    panel->BorderColor = TColor(0x7A5530);
    TBitmap picture;
    picture.SetSize(10, 10);
    picture.Canvas->Brush->Color = clLime;
    picture.Canvas->FillRect(TRect(0, 0, 10, 10));
    panel->Background->Bitmap->Assign(&picture);
    panel->BackgroundPosition = bpCenter;
    TBitmap shot;
    form->PaintTo(shot);
    // Colour first, then the centred picture: a 10 by 10 picture centred in 524 by 258 covers x
    // 257 to 266 and y 124 to 133, so the middle pixel (262, 129) is lime.
    EXPECT_EQ(shot.Pixel(8 + 262, 80 + 129), clLime);
    EXPECT_EQ(shot.Pixel(8 + 100, 80 + 50), TColor(0x3A2412));
    // The left edge column of the panel is the border, not its colour.
    EXPECT_EQ(shot.Pixel(8, 80 + 50), TColor(0x7A5530));
    panel->BackgroundPosition = bpStretched;
    form->PaintTo(shot);
    EXPECT_EQ(shot.Pixel(8 + 100, 80 + 50), clLime);
}

TEST_F(AdvPanelTest, TheScrollBoxMovesItsChildrenByPositionWheelAndThumb) {
    TAdvScrollBox* box = Make<TAdvScrollBox>(8, 80, 524, 258);
    TLabel* first = Make<TLabel>(10, 10, 480, 300, box);
    first->AutoSize = false;
    TLabel* last = Make<TLabel>(10, 320, 480, 300, box);
    last->AutoSize = false;
    // The range is the lowest child's bottom: 320 + 300 = 620.
    EXPECT_EQ(box->VertScrollBar->Range, 620);
    EXPECT_TRUE(box->VertScrollBar->IsScrollBarVisible);
    EXPECT_EQ(box->ClientWidth, 524 - box->VertScrollBar->Size);

    box->VertScrollBar->Position = 100;
    // Children move up by the position: 10 - 100 = -90 and 320 - 100 = 220.
    EXPECT_EQ(first->Top, -90);
    EXPECT_EQ(last->Top, 220);
    box->VertScrollBar->Position = 5000;  // no further than the end
    // Clamped to range minus height: 620 - 258 = 362.
    EXPECT_EQ(box->VertScrollBar->Position, 620 - 258);
    box->VertScrollBar->Position = 0;
    EXPECT_EQ(first->Top, 10);

    form->Show();
    form->MouseWheelAt(100, 150, -120);  // one notch towards the user: down
    EXPECT_EQ(box->VertScrollBar->Position, box->VertScrollBar->Increment);
    // Dragging the thumb to the bottom.
    const TRect thumb = box->ThumbRect();
    // Two pixels inside the thumb, shifted by the box's place on the form.
    const int x = 8 + thumb.Left + 2, y = 80 + thumb.Top + 2;
    form->MouseDownAt(mbLeft, x, y);
    // A drag of 400 pixels runs past the track's end, so the position stops at its maximum.
    form->MouseMoveAt(x, y + 400, ssLeft);
    form->MouseUpAt(mbLeft, x, y + 400);
    EXPECT_EQ(box->VertScrollBar->Position, 620 - 258);
    box->ScrollInView(first);
    EXPECT_EQ(first->Top, 0);
}

}  // namespace
