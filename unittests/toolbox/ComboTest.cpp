// The drive combo's skin: its state table, the repaint after a choice, the drop-down items and
// an item longer than the item buffer.
#include <algorithm>
#include <cstring>

#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

TEST(ComboSkin, StateTable) {
    const struct {
        unsigned message;
        ComboFlags before;
        bool paint;
        int state;
        bool border;
        ComboFlags after;
    } rows[] = {
        {WM_SETFOCUS, {}, true, 1, false, {true, false, false}},
        {WM_KILLFOCUS, {true, false, false}, true, 0, false, {false, false, false}},
        {WM_PAINT, {false, false, true}, true, 2, false, {false, false, true}},
        {WM_PAINT, {false, true, true}, true, 2, false, {false, true, true}},
        {WM_PAINT, {false, true, false}, true, 1, true, {false, true, false}},
        {WM_PAINT, {}, true, 0, false, {}},
        {WM_ERASEBKGND, {false, true, true}, true, 0, false, {false, true, true}},
        {WM_NCPAINT, {}, true, 1, false, {}},
        {WM_KEYDOWN, {}, true, 1, false, {false, false, true}},
        {WM_KEYUP, {false, false, true}, true, 1, false, {}},
        {WM_MOUSEMOVE, {}, false, 0, false, {false, true, false}},
        {WM_LBUTTONDOWN, {false, true, false}, true, 2, false, {false, true, true}},
        {WM_LBUTTONUP, {false, true, true}, true, 1, false, {false, true, false}},
        {WM_LBUTTONDBLCLK, {false, true, false}, true, 1, false, {false, true, false}},
        {kComboMouseEnter, {}, true, 1, true, {false, true, false}},
        {kComboMouseLeave, {true, true, true}, true, 0, false, {true, false, false}},
        {0xF0, {false, true, true}, true, 0, false, {false, true, true}},
        {WM_TIMER, {false, true, true}, false, 0, false, {false, true, true}},
        {WM_SIZE, {}, false, 0, false, {}},
    };
    for (const auto& row : rows) {
        ComboFlags flags = row.before;
        const ComboPaint paint = ComboStateFor(row.message, flags);
        EXPECT_EQ(paint.paint, row.paint) << std::hex << row.message;
        if (row.paint) {
            EXPECT_EQ(paint.state, row.state) << std::hex << row.message;
            EXPECT_EQ(paint.border, row.border) << std::hex << row.message;
        }
        EXPECT_EQ(flags.focused, row.after.focused) << std::hex << row.message;
        EXPECT_EQ(flags.hover, row.after.hover) << std::hex << row.message;
        EXPECT_EQ(flags.pressed, row.after.pressed) << std::hex << row.message;
    }
}

class ComboTest : public ToolboxTest {};

// The skin on the window: enter, press, release and leave paint their frames; a choice in the
// list repaints the normal frame with the new text.
TEST_F(ComboTest, SkinFollowsTheMouseAndAChoice) {
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, BrandDrive())
                   .Volume('C', 0)
                   .Disk(1, sim::BusType::Sata, OtherDrive())
                   .Volume('D', 1));
    TfrmMainForm& f = MakeForm();
    TNComboBox* skin = f.ComboSkin();
    ASSERT_NE(skin, nullptr);
    const struct {
        unsigned message;
        int state;
        bool border;
    } steps[] = {{kComboMouseEnter, 1, true}, {WM_LBUTTONDOWN, 2, false}, {WM_LBUTTONUP, 1, false},
                 {kComboMouseLeave, 0, false}};
    for (const auto& s : steps) {
        f.cboDrives->Perform(s.message, 0, 0);
        EXPECT_EQ(skin->LastState(), s.state) << std::hex << s.message;
        EXPECT_EQ(skin->LastBorder(), s.border) << std::hex << s.message;
    }

    f.cboDrives->Perform(kComboMouseEnter, 0, 0);
    const int paints = skin->PaintCount();
    f.cboDrives->ChooseItem(1);
    EXPECT_GT(skin->PaintCount(), paints);
    EXPECT_EQ(skin->LastState(), 0);
    EXPECT_FALSE(skin->LastBorder());
    EXPECT_EQ(f.cboDrives->Text, AnsiString(f.Drives()[1].ListLine + " [D:]"));
    EXPECT_EQ(f.CurrentDrive(), &f.Drives()[1]);
    // The closed box shows the new item's text in white over the normal frame.
    const TBitmap& face = f.cboDrives->Face();
    EXPECT_NE(face.Pixel(4, 19) & 0xFFFFFF, 0xFFFFFF);
    int white = 0;
    for (int x = 40; x < 400; ++x)
        for (int y = 8; y < 30; ++y) white += (face.Pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white, 50);
}

// A drop-down item of 200 characters is drawn cut to 127: the drawing gets the first 127
// characters and nothing is read or written past the item buffer.
TEST_F(ComboTest, LongItemIsCutTo127Characters) {
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).Volume('C', 0));
    TfrmMainForm& f = MakeForm();
    const std::string longText(200, 'l');
    f.cboDrives->Items->Add(longText.c_str());
    char buffer[128];
    std::memset(buffer, 0x55, sizeof buffer);
    SendMessageA(f.cboDrives->Handle, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(std::strlen(buffer), 127u);
    EXPECT_EQ(SendMessageA(f.cboDrives->Handle, LB_GETTEXTLEN, 1, 0), 200);

    // Painting the open list draws every item through the skin, the long one too.
    f.cboDrives->DroppedDown = true;
    TBitmap list;
    const TSize size = f.cboDrives->ListSize();
    list.SetSize(size.cx, size.cy);
    f.cboDrives->PaintList(*list.Canvas);
    // The selected item (0) on the hover frame, the other on the light background.
    EXPECT_EQ(list.Pixel(size.cx - 3, 32 + 3) & 0xFFFFFF, 0xF0F0F0);
    // The selected item's letters are dark on the light hover frame, never white.
    int dark = 0, white = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const TColor c = list.Pixel(x, y) & 0xFFFFFF;
            dark += c == 0x000000;
            white += c == 0xFFFFFF;
        }
    EXPECT_GT(dark, 50);
    EXPECT_EQ(white, 0);
    // The long item's letters end where its 127th character ends, short of the list's edge.
    int right = 0;
    for (int y = 32; y < 64; ++y)
        for (int x = 0; x < size.cx; ++x)
            if ((list.Pixel(x, y) & 0xFFFFFF) == 0x000000) right = std::max(right, x);
    EXPECT_GT(right, size.cx / 2);
    EXPECT_LT(right, size.cx - 40);
    f.cboDrives->DroppedDown = false;
}

}  // namespace
}  // namespace toolboxtest
