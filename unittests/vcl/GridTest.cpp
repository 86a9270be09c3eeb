// TStringGrid headless: its shape rules, cell texts, geometry, owner drawing with rectangle and
// state, clipping, the grid lines, scrolling and the column sizing switch, looked at through
// PaintTo as the display draws it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "unittests/support/Headless.h"

namespace {

class GridForm : public TForm {
public:
    explicit GridForm(TComponent* AOwner) : TForm(AOwner) {
        BorderStyle = bsNone;
        ClientWidth = 560;
        ClientHeight = 420;
        Color = clBlack;
        Grid = new TStringGrid(this);
        Grid->Parent = this;
        Grid->SetBounds(10, 10, 540, 400);
    }
    TStringGrid* Grid;
};

struct GridTest : ::testing::Test {
    GridForm* form = new GridForm(nullptr);
    TStringGrid& g = *form->Grid;
    GridTest() { form->Show(); }
    ~GridTest() override { delete form; }

    const TBitmap& Shot() {
        form->PaintTo(shot);
        return shot;
    }
    TBitmap shot;
    // Pixels of a colour inside a rectangle of the grid's own coordinates.
    int Count(const TBitmap& b, const TRect& r, TColor color) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) n += b.Pixel(x + 10, y + 10) == color ? 1 : 0;
        return n;
    }
    // The toolbox's S.M.A.R.T. look: five columns, a dark header, alternating rows, a red text
    // for flagged rows, a line left of every cell, the text at 6, 3.
    void SmartLook(const std::vector<int>& flagged) {
        g.FixedCols = 0;
        const int widths[] = {42, 232, 78, 70, 69};
        for (int c = 0; c < 5; ++c) g.ColWidths[c] = widths[c];
        for (int r = 0; r < g.RowCount; ++r)
            for (int c = 0; c < 5; ++c) g.Cells[c][r] = "00";
        g.OnDrawCell = [this, flagged](TObject*, int col, int row, const TRect& r, TGridDrawState) {
            TCanvas& cv = *g.Canvas;
            cv.Pen->Color = 0xC0C0C0;
            cv.MoveTo(r.Left - 1, r.Top);
            cv.LineTo(r.Left - 1, r.Bottom);
            cv.Brush->Color = row == 0 ? 0x111111 : row % 2 ? 0xF1F1F1 : 0xFFFFFF;
            cv.Font->Color = row == 0 ? 0xAAAAAA : 0x666666;
            for (int f : flagged)
                if (row == f) cv.Font->Color = clRed;
            cv.Brush->Style = bsSolid;
            cv.FillRect(r);
            cv.TextOut(r.Left + 6, r.Top + 3, g.Cells[col][row]);
        };
    }
};

TEST_F(GridTest, ShapeFollowsTheClassLibraryRules) {
    EXPECT_EQ(g.ColCount, 5);
    EXPECT_EQ(g.RowCount, 5);
    EXPECT_EQ(g.FixedRows, 1);
    EXPECT_EQ(g.FixedCols, 1);
    EXPECT_EQ(g.DefaultRowHeight, 24);
    EXPECT_EQ(g.ColWidths[3], 64);
    EXPECT_TRUE(g.Options().Contains(goVertLine) && g.Options().Contains(goFixedHorzLine));
    EXPECT_FALSE(g.Options().Contains(goColSizing));

    g.Cells[1][4] = "four";
    g.Cells[2][2] = "two";
    EXPECT_EQ(g.Cells[1][4], "four");
    g.RowCount = 3;  // row 4 goes with its cells
    g.RowCount = 6;
    EXPECT_EQ(g.Cells[1][4], "");
    EXPECT_EQ(g.Cells[2][2], "two");
    // Outside the grid: reads are empty, writes change nothing.
    g.Cells[-1][2] = "x";
    g.Cells[2][99] = "x";
    EXPECT_EQ(g.Cells[-1][2], "");
    EXPECT_EQ(g.Cells[2][99], "");

    // The header alone: a row count of one takes the fixed row with it, as the class library does.
    g.RowCount = 1;
    EXPECT_EQ(g.FixedRows, 0);
    EXPECT_THROW(g.FixedRows = 1, EInvalidGridOperation);
    g.RowCount = 19;
    g.FixedRows = 1;
    EXPECT_EQ(g.Row, 1);
    g.ColCount = 1;
    EXPECT_EQ(g.FixedCols, 0);
}

TEST_F(GridTest, CellsSitAfterTheWidthsAndLinesBeforeThem) {
    SmartLook({});
    EXPECT_TRUE(g.CellRect(0, 0) == TRect(0, 0, 42, 24));
    EXPECT_TRUE(g.CellRect(1, 0) == TRect(43, 0, 275, 24));
    EXPECT_TRUE(g.CellRect(4, 2) == TRect(43 + 233 + 79 + 71, 50, 43 + 233 + 79 + 71 + 69, 74));
    int col = 0, row = 0;
    g.MouseToCell(50, 30, col, row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
    g.MouseToCell(42, 30, col, row);  // on the line between columns 0 and 1
    EXPECT_EQ(col, -1);
    g.MouseToCell(530, 30, col, row);  // right of the last column
    EXPECT_EQ(col, -1);
}

TEST_F(GridTest, OwnerDrawingGetsEveryCellWithItsRectangleAndState) {
    g.RowCount = 3;
    g.ColCount = 2;
    g.FixedCols = 0;
    struct Call {
        int col, row;
        TRect rect;
        TGridDrawState state;
    };
    std::vector<Call> calls;
    g.OnDrawCell = [&](TObject* sender, int c, int r, const TRect& rect, TGridDrawState s) {
        EXPECT_EQ(sender, &g);
        calls.push_back({c, r, rect, s});
    };
    Shot();
    ASSERT_EQ(calls.size(), 6u);
    for (const Call& c : calls) {
        EXPECT_TRUE(c.rect == g.CellRect(c.col, c.row)) << c.col << "," << c.row;
        EXPECT_EQ(c.state.Contains(gdFixed), c.row == 0);
        EXPECT_EQ(c.state.Contains(gdSelected), c.col == 1 && c.row == 1);  // the current cell
    }
    g.Options = g.Options << goRowSelect;
    calls.clear();
    Shot();
    for (const Call& c : calls) EXPECT_EQ(c.state.Contains(gdSelected), c.row == 1);
}

TEST_F(GridTest, TextAndOwnerDrawingStayInsideTheirCell) {
    g.FixedCols = 0;
    g.ColWidths[0] = 40;
    g.Font->Color = clBlue;
    g.Cells[0][1] = "a text far wider than its column";
    const TBitmap* b = &Shot();
    EXPECT_GT(Count(*b, g.CellRect(0, 1), clBlue), 0);
    EXPECT_EQ(Count(*b, g.CellRect(1, 1), clBlue), 0);

    // An owner that fills more than its cell reaches the grid line around it and no further.
    g.OnDrawCell = [&](TObject*, int c, int r, const TRect& rect, TGridDrawState) {
        if (c != 1 || r != 2) return;
        g.Canvas->Brush->Color = clLime;
        g.Canvas->FillRect(TRect(rect.Left - 20, rect.Top - 20, rect.Right + 20, rect.Bottom + 20));
    };
    b = &Shot();
    const TRect cell = g.CellRect(1, 2);
    EXPECT_EQ(Count(*b, TRect(cell.Left - 1, cell.Top - 1, cell.Right + 1, cell.Bottom + 1), clLime),
              (cell.Width() + 2) * (cell.Height() + 2));
    EXPECT_EQ(Count(*b, TRect(0, 0, 540, 400), clLime), (cell.Width() + 2) * (cell.Height() + 2));
}

TEST_F(GridTest, GridLinesFollowTheOptions) {
    g.FixedCols = 0;
    g.GridLineColor = clFuchsia;
    const TRect c = g.CellRect(1, 2);
    const TBitmap* b = &Shot();
    EXPECT_EQ(b->Pixel(10 + c.Right, 10 + c.Top + 5), clFuchsia);   // right of the cell
    EXPECT_EQ(b->Pixel(10 + c.Left + 5, 10 + c.Bottom), clFuchsia);  // below it
    g.Options = g.Options >> goVertLine >> goHorzLine;
    b = &Shot();
    EXPECT_EQ(Count(*b, TRect(0, 25, 540, 400), clFuchsia), 0);
}

TEST_F(GridTest, TheToolboxLookDrawsTheFlaggedRowRedAndNoOther) {
    g.RowCount = 19;  // 18 attributes and the header
    SmartLook({4});
    const TBitmap* b = &Shot();
    for (int row = 1; row < 19; ++row) {
        const TRect r = g.CellRect(1, row);
        if (r.IsEmpty()) continue;  // below the visible part
        EXPECT_EQ(Count(*b, r, clRed) > 0, row == 4) << "row " << row;
        EXPECT_EQ(b->Pixel(10 + r.Right - 2, 10 + r.Bottom - 2), row % 2 ? 0xF1F1F1 : 0xFFFFFF) << row;
    }
    EXPECT_EQ(b->Pixel(10 + 3, 10 + 20), 0x111111);
    EXPECT_GT(Count(*b, g.CellRect(1, 0), 0xAAAAAA), 0);
    // The line left of each cell is the owner's light grey.
    EXPECT_EQ(b->Pixel(10 + 42, 10 + 30), 0xC0C0C0);
}

TEST_F(GridTest, ManyRowsScrollWithTheBarTheWheelAndTheCurrentRow) {
    g.RowCount = 31;  // 30 attributes and the header
    EXPECT_TRUE(g.VerticalBarShown());
    EXPECT_FALSE(g.HorizontalBarShown());
    const int visible = g.VisibleRowCount();
    EXPECT_EQ(visible, (400 - 25) / 25);
    EXPECT_EQ(g.TopRow, 1);

    // A click below the thumb pages down, the bottom arrow moves one row, the wheel three.
    const int barX = 10 + 540 - 8;
    form->ClickAt(barX, 10 + 300);
    EXPECT_EQ(g.TopRow, 1 + visible);
    form->ClickAt(barX, 10 + 395);
    EXPECT_EQ(g.TopRow, 31 - visible);  // the end: the last row shows in full
    g.Perform(WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(120)) << 16, 0);
    EXPECT_EQ(g.TopRow, 31 - visible - 3);
    const TRect last = g.CellRect(1, 30);
    EXPECT_TRUE(last.IsEmpty() || last.Bottom <= 400);

    // The header stays at the top; a scrolled-off row has no rectangle.
    EXPECT_EQ(g.CellRect(1, 0).Top, 0);
    EXPECT_TRUE(g.CellRect(1, 1).IsEmpty());
    g.Row = 2;  // the current row comes into view
    EXPECT_EQ(g.TopRow, 2);
    g.RowCount = 5;
    EXPECT_FALSE(g.VerticalBarShown());
    EXPECT_EQ(g.TopRow, 1);
}

// Each scroll button's arrow points the way its button scrolls: its tip, the narrowest line
// of the triangle, lies towards the bar's end (up at the top, down at the bottom, left and right).
TEST_F(GridTest, TheScrollArrowsPointTheWayTheyScroll) {
    g.ScrollBars = ssBoth;
    g.RowCount = 31;
    g.ColCount = 12;
    ASSERT_TRUE(g.VerticalBarShown());
    ASSERT_TRUE(g.HorizontalBarShown());
    const TBitmap& b = Shot();
    const int bar = TStringGrid::kScrollBarSize;
    const TRect area = g.CellArea();
    // The arrow's pixels in each line across the direction, from the button's top (left) edge.
    const auto lines = [&](const TRect& button, bool vertical) {
        std::vector<int> counts;
        const int across = vertical ? button.Bottom - button.Top : button.Right - button.Left;
        for (int i = 0; i < across; ++i) {
            const TRect line = vertical ? TRect(button.Left, button.Top + i, button.Right, button.Top + i + 1)
                                        : TRect(button.Left + i, button.Top, button.Left + i + 1, button.Bottom);
            const int n = Count(b, line, 0x606060);
            if (n > 0) counts.push_back(n);
        }
        return counts;
    };
    const struct {
        const char* what;
        TRect button;
        bool vertical;
        std::vector<int> expected;
    } buttons[] = {
        {"up", TRect(area.Right, 0, area.Right + bar, bar), true, {2, 4, 6, 8}},
        {"down", TRect(area.Right, area.Bottom - bar, area.Right + bar, area.Bottom), true, {8, 6, 4, 2}},
        {"left", TRect(0, area.Bottom, bar, area.Bottom + bar), false, {2, 4, 6, 8}},
        {"right", TRect(area.Right - bar, area.Bottom, area.Right, area.Bottom + bar), false, {8, 6, 4, 2}},
    };
    for (const auto& button : buttons)
        EXPECT_EQ(lines(button.button, button.vertical), button.expected) << button.what;
}

TEST_F(GridTest, KeysMoveTheCurrentCellAndScrollItIntoView) {
    g.RowCount = 31;
    const int page = g.VisibleRowCount();
    struct Step {
        unsigned key;
        int col, row;
    } steps[] = {{0x28, 1, 2}, {0x27, 2, 2}, {0x25, 1, 2}, {0x25, 1, 2},  // down, right, left, left at the edge
                 {0x22, 1, 2 + page}, {0x23, 4, 2 + page}, {0x24, 1, 2 + page}, {0x21, 1, 2},
                 {0x26, 1, 1}, {0x26, 1, 1}};                             // never into the fixed row
    for (const Step& s : steps) {
        g.Perform(WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(g.Col, s.col) << std::hex << s.key;
        EXPECT_EQ(g.Row, s.row) << std::hex << s.key;
        EXPECT_FALSE(g.CellRect(g.Col, g.Row).IsEmpty());
    }
    g.Options = g.Options << goRowSelect;
    g.Perform(WM_KEYDOWN, 0x23, 0);  // End: the last row
    EXPECT_EQ(g.Row, 30);
    EXPECT_EQ(g.TopRow, 31 - page);
}

TEST_F(GridTest, ColumnSizingFollowsItsSwitch) {
    g.FixedCols = 0;
    const int edge = 10 + g.CellRect(0, 0).Right;
    auto drag = [&] {
        form->MouseMoveAt(edge, 15);
        form->MouseDownAt(mbLeft, edge, 15);
        form->MouseMoveAt(edge + 30, 15, ssLeft);
        form->MouseUpAt(mbLeft, edge + 30, 15);
    };
    drag();
    EXPECT_EQ(g.ColWidths[0], 64);
    g.Options = g.Options << goColSizing;
    form->MouseMoveAt(edge, 15);
    EXPECT_EQ(g.Cursor, crHSplit);
    form->MouseMoveAt(edge + 20, 15);
    EXPECT_EQ(g.Cursor, crDefault);
    drag();
    EXPECT_EQ(g.ColWidths[0], 94);
    // Switched off again after a fill: the boundary is a boundary no more.
    g.Options = g.Options >> goColSizing;
    drag();
    EXPECT_EQ(g.ColWidths[0], 94);
}

TEST_F(GridTest, AClickMakesTheCellCurrentUnlessRefused) {
    int clicks = 0;
    g.OnClick = [&](TObject*) { ++clicks; };
    const TRect c = g.CellRect(3, 2);
    form->ClickAt(10 + c.Left + 5, 10 + c.Top + 5);
    EXPECT_EQ(g.Col, 3);
    EXPECT_EQ(g.Row, 2);
    EXPECT_EQ(clicks, 1);
    g.OnSelectCell = [](TObject*, int, int row, bool& can) { can = row != 3; };
    const TRect refused = g.CellRect(3, 3);
    form->ClickAt(10 + refused.Left + 5, 10 + refused.Top + 5);
    EXPECT_EQ(g.Row, 2);
    // The fixed header is no current cell.
    form->ClickAt(10 + c.Left + 5, 10 + 5);
    EXPECT_EQ(g.Row, 2);
}

}  // namespace
