// Glow buttons as tabs: a group keeps one button down, BM_CLICK from the window search clicks,
// captions with runs of blanks wrap into centred lines, the face lights under the mouse.
#include <gtest/gtest.h>

#include "platform/vcl/AdvGlowButton.h"
#include "platform/win32/win32.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class AdvGlowButtonTest : public vcltest::ControlTest {
protected:
    AdvGlowButtonTest() {
        const char* captions[] = {"DRIVE STATUS", "SIGN           IN", "FW     UPDATE"};
        for (int i = 0; i < 3; ++i) {
            tabs[i] = Make<TAdvGlowButton>(8 + 76 * i, 40, 74, 40);
            tabs[i]->Caption = captions[i];
            tabs[i]->Tag = i;
            tabs[i]->GroupIndex = 1;
            tabs[i]->Font->Name = "Segoe UI";
            tabs[i]->Font->Height = -11;
            tabs[i]->OnClick = [this](TObject* sender) { clicked.push_back(static_cast<TComponent*>(sender)->Tag); };
        }
        form->Caption = "QuillBox";
        form->Show();
    }
    TAdvGlowButton* tabs[3];
    std::vector<int> clicked;
};

TEST_F(AdvGlowButtonTest, AGroupKeepsOneButtonDownAndClicksComeFromTheMouseOrBmClick) {
    form->ClickAt(8 + 76 + 30, 60);
    EXPECT_EQ(clicked, std::vector<int>{1});
    EXPECT_TRUE(tabs[1]->Down);
    // Found by the window search and clicked as another process would.
    HWND main = FindWindowA("TForm", "quillbox");
    ASSERT_NE(main, nullptr);
    HWND button = FindWindowExA(main, nullptr, "TAdvGlowButton", "FW     UPDATE");
    ASSERT_EQ(button, tabs[2]->Handle());
    SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(clicked, (std::vector<int>{1, 2}));
    EXPECT_FALSE(tabs[1]->Down);
    EXPECT_TRUE(tabs[2]->Down);
    // A grouped button cannot be put up alone; a disabled one takes no BM_CLICK.
    tabs[2]->Down = false;
    EXPECT_TRUE(tabs[2]->Down);
    tabs[0]->Enabled = false;
    SendMessageA(tabs[0]->Handle, BM_CLICK, 0, 0);
    EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(AdvGlowButtonTest, CaptionsWiderThanTheButtonBreakAtBlanksWithoutLeadingOrTrailingRuns) {
    tabs[1]->Width = 56;
    tabs[2]->Width = 56;
    EXPECT_EQ(tabs[1]->CaptionLines(), (std::vector<std::string>{"SIGN", "IN"}));
    EXPECT_EQ(tabs[2]->CaptionLines(), (std::vector<std::string>{"FW", "UPDATE"}));
    // A run of three or more blanks breaks the caption even where it would fit on one line; a
    // shorter run only spaces its words.
    tabs[1]->Width = 400;
    tabs[2]->Width = 400;
    EXPECT_EQ(tabs[1]->CaptionLines(), (std::vector<std::string>{"SIGN", "IN"}));
    tabs[2]->Caption = "FW  UPDATE";
    EXPECT_EQ(tabs[2]->CaptionLines(), std::vector<std::string>{"FW  UPDATE"});
    tabs[1]->WordWrap = false;
    EXPECT_EQ(tabs[1]->CaptionLines(), std::vector<std::string>{"SIGN           IN"});
}

TEST_F(AdvGlowButtonTest, TheFaceLightsUnderTheMouseAndAPictureReplacesTheColours) {
    TBitmap shot;
    form->PaintTo(shot);
    const TColor normal = shot.Pixel(8 + 2, 40 + 20);
    form->MouseMoveAt(8 + 30, 60);
    EXPECT_TRUE(tabs[0]->Hot());
    form->PaintTo(shot);
    EXPECT_NE(shot.Pixel(8 + 2, 40 + 20), normal);
    TBitmap face;
    face.SetSize(4, 4);
    face.Canvas->Brush->Color = clRed;
    face.Canvas->FillRect(TRect(0, 0, 4, 4));
    tabs[2]->FacePicture->Bitmap->Assign(&face);
    form->PaintTo(shot);
    EXPECT_EQ(shot.Pixel(8 + 152 + 70, 40 + 38), clRed);  // stretched over the whole button
}

}  // namespace
