// The combo box: items and choice, the messages its WindowProc receives (a replacement sees
// them first and passes them on, as the drive list's skin does), its face through GetDC and
// Canvas, the owner-drawn list through WM_DRAWITEM, and LB_GETTEXT bounded to 127 characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/StdCtrls.h"
#include "platform/win32/win32.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

class ComboBoxTest : public vcltest::ControlTest {
protected:
    ComboBoxTest() {
        combo = Make<TComboBox>(10, 40, 520, 38);
        combo->Style = csOwnerDrawFixed;
        combo->ItemHeight = 32;
        combo->Items->Add("KORVANE KS2 480GB [C:]");
        combo->Items->Add("KORVANE KS2 240GB [E:]");
        combo->Items->Add("OTHER MAKER 1TB");
        combo->ItemIndex = 0;
        // The skin's way: keep the old procedure, see every message, pass it on.
        saved = combo->WindowProc;
        combo->WindowProc = [this](TMessage& m) {
            seen.push_back(m.Msg);
            if (m.Msg == WM_COMMAND) commands.push_back(static_cast<unsigned>(m.WParam >> 16));
            if (m.Msg == WM_DRAWITEM) {
                drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam));
                textColors.push_back(GetTextColor(drawn.back().hDC));
                return;  // owner-drawn: the old procedure is not asked
            }
            saved(m);
        };
        combo->OnChange = [this](TObject*) { changes.push_back(combo->ItemIndex); };
        form->Show();
    }

    TComboBox* combo;
    TWndMethod saved;
    std::vector<unsigned> seen, commands;
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<COLORREF> textColors;
    std::vector<int> changes;
};

TEST_F(ComboBoxTest, AChoiceFromTheListSetsTheIndexThenSendsSelChangeWhichRunsOnChange) {
    combo->DroppedDown = true;
    EXPECT_EQ(combo->ListHotItem(), 0);
    combo->ChooseItem(2);
    EXPECT_FALSE(combo->DroppedDown);
    EXPECT_EQ(combo->ItemIndex, 2);
    EXPECT_EQ(combo->Text, "OTHER MAKER 1TB");
    EXPECT_EQ(commands, (std::vector<unsigned>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE}));
    EXPECT_EQ(changes, std::vector<int>{2});
    // The same item again changes nothing.
    combo->ChooseItem(2);
    EXPECT_EQ(changes.size(), 1u);
    // Setting the index in code runs no OnChange.
    combo->ItemIndex = 1;
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ComboBoxTest, MouseFocusAndKeysReachTheWindowProcedure) {
    form->MouseMoveAt(100, 50);
    form->MouseDownAt(mbLeft, 100, 50);
    form->MouseUpAt(mbLeft, 100, 50);
    form->MouseMoveAt(100, 200);
    const std::vector<unsigned> expected = {CM_MOUSEENTER, WM_MOUSEMOVE,  WM_MOUSEMOVE, WM_SETFOCUS,
                                            WM_LBUTTONDOWN, WM_COMMAND,   WM_LBUTTONUP, CM_MOUSELEAVE};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(combo->Focused());
    EXPECT_TRUE(combo->DroppedDown);  // the press opened the list

    // Down in the open list moves the highlight; Enter chooses it.
    seen.clear();
    form->KeyDownAt(VK_DOWN);
    form->KeyUpAt(VK_DOWN);
    EXPECT_EQ(combo->ListHotItem(), 1);
    form->KeyDownAt(VK_RETURN);
    EXPECT_EQ(combo->ItemIndex, 1);
    EXPECT_EQ(changes, std::vector<int>{1});
    // Closed, Down chooses the next item at once; at the end it stays.
    form->KeyDownAt(VK_DOWN);
    form->KeyDownAt(VK_DOWN);
    EXPECT_EQ(changes, (std::vector<int>{1, 2}));
    EXPECT_EQ(seen.front(), WM_KEYDOWN);
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_KEYUP), seen.end());
}

TEST_F(ComboBoxTest, ListItemsArePaintedThroughDrawItemWithTheHighlightedOneSelected) {
    combo->DroppedDown = true;
    combo->SetListHotItem(1);
    const TSize size = combo->ListSize();
    EXPECT_EQ(size.cx, 520);
    EXPECT_EQ(size.cy, 3 * 32 + 2);
    TBitmap list;
    list.SetSize(size.cx, size.cy);
    combo->PaintList(*list.Canvas);
    ASSERT_EQ(drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const DRAWITEMSTRUCT& d = drawn[static_cast<size_t>(i)];
        EXPECT_EQ(d.CtlType, ODT_COMBOBOX);
        EXPECT_EQ(d.itemID, static_cast<UINT>(i));
        EXPECT_EQ(d.itemState, i == 1 ? (ODS_SELECTED | ODS_FOCUS) : 0u);
        EXPECT_EQ(d.hwndItem, combo->Handle());
        EXPECT_EQ(d.hDC, list.Canvas->Handle());
        EXPECT_EQ(d.rcItem.top, 1 + i * 32);
        EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 32);
    }
    EXPECT_EQ(textColors[1], static_cast<COLORREF>(ColorToRGB(clHighlightText)));
    EXPECT_EQ(textColors[2], static_cast<COLORREF>(ColorToRGB(clWindowText)));
}

TEST_F(ComboBoxTest, ItemTextThroughLbGetTextIsCutTo127Characters) {
    const std::string longItem(200, 'x');
    combo->Items->Add(longItem);
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(SendMessageA(combo->Handle, LB_GETTEXTLEN, 3, 0), 200);
    EXPECT_EQ(SendMessageA(combo->Handle, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), 127);
    EXPECT_EQ(std::string(buffer), std::string(127, 'x'));
    EXPECT_EQ(SendMessageA(combo->Handle, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 22);
    EXPECT_STREQ(buffer, "KORVANE KS2 480GB [C:]");
    EXPECT_EQ(SendMessageA(combo->Handle, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(buffer)), -1);
    EXPECT_EQ(SendMessageA(combo->Handle, CB_GETCOUNT, 0, 0), 4);
}

TEST_F(ComboBoxTest, GetDcBitBltAndCanvasDrawOnTheFaceThatTheFormShows) {
    // A work bitmap of a frame, copied to the box's context as the skin does.
    TBitmap work;
    work.SetSize(520, 38);
    work.Canvas->Brush->Color = TColor(0x5A3A1E);
    work.Canvas->FillRect(TRect(0, 0, 520, 38));
    HDC dc = GetDC(combo->Handle);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_TRUE(BitBlt(dc, 0, 0, 520, 38, work.Canvas->Handle, 0, 0, SRCCOPY));
    EXPECT_EQ(ReleaseDC(combo->Handle, dc), 1);
    combo->Canvas->Pen->Width = 2;
    combo->Canvas->Pen->Color = TColor(0x3A90C8);
    combo->Canvas->Brush->Style = bsClear;
    combo->Canvas->Rectangle(0, 0, 520, 38);

    TBitmap shot;
    form->PaintTo(shot);
    EXPECT_EQ(shot.Pixel(10 + 260, 40 + 19), TColor(0x5A3A1E));   // the frame's colour inside
    EXPECT_EQ(shot.Pixel(10 + 0, 40 + 10), TColor(0x3A90C8));     // the border
    EXPECT_EQ(shot.Pixel(10 + 1, 40 + 10), TColor(0x3A90C8));     // two pixels wide
    EXPECT_EQ(shot.Pixel(10 + 2, 40 + 10), TColor(0x5A3A1E));
    // A change of the box (a new choice) repaints it through WM_PAINT, which the skin sees.
    seen.clear();
    combo->ItemIndex = 2;
    form->PaintTo(shot);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_PAINT), 1);
    // A window without a face gives no context.
    EXPECT_EQ(GetDC(form->Handle), nullptr);
}

}  // namespace
