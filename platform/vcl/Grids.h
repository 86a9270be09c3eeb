// The class library's Grids unit: TStringGrid, a table of text cells with fixed (header) rows
// and columns, column widths and row heights, grid lines, a current cell, scrolling, column and
// row sizing by the user, keys (arrows, Page Up/Down, Home, End) and owner drawing of every cell.
//
// Painting goes through the control's Canvas, so the headless core (PaintTo) and the display
// draw the same grid. Every cell is drawn clipped to its own rectangle: first, with
// DefaultDrawing, the grid's own look (background of its state, the text at 2, 2 inside the
// cell), then OnDrawCell with the cell's column, row, rectangle and state, on a canvas whose
// font is the grid's and whose brush holds the colour of the cell's state. The grid lines lie
// right of and below each cell, GridLineWidth wide.
//
//   StringGrid1->ColCount = 5;
//   StringGrid1->FixedCols = 0;
//   StringGrid1->ColWidths[1] = 232;
//   StringGrid1->RowCount = n + 1;
//   StringGrid1->Cells[0][1] = "01";
//   StringGrid1->Options = StringGrid1->Options >> goColSizing;
//   StringGrid1->OnDrawCell = Closure(this, &TfrmMainForm::StringGrid1DrawCell);
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

namespace Grids {

VCL_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

enum TGridOption {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowMoving,
    goColMoving,
    goEditing,
    goTabs,
    goRowSelect,
    goAlwaysShowEditor,
    goThumbTracking
};

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed, gdHotTrack, gdPressed };

// A small set of enumeration values: `Options << goRowSelect >> goColSizing`.
template <class E>
class TSmallSet {
public:
    TSmallSet() = default;
    TSmallSet(std::initializer_list<E> items) {
        for (E e : items) bits_ |= 1u << e;
    }
    // Free functions, so that a property holding a set takes them too: `Options >> goColSizing`.
    friend TSmallSet operator<<(TSmallSet s, E e) {
        s.bits_ |= 1u << e;
        return s;
    }
    friend TSmallSet operator>>(TSmallSet s, E e) {
        s.bits_ &= ~(1u << e);
        return s;
    }
    TSmallSet& operator<<=(E e) { return *this = *this << e; }
    TSmallSet& operator>>=(E e) { return *this = *this >> e; }
    bool Contains(E e) const { return (bits_ >> e) & 1u; }
    bool Empty() const { return bits_ == 0; }
    friend bool operator==(TSmallSet a, TSmallSet b) { return a.bits_ == b.bits_; }
    friend bool operator!=(TSmallSet a, TSmallSet b) { return a.bits_ != b.bits_; }

private:
    uint32_t bits_ = 0;
};

using TGridOptions = TSmallSet<TGridOption>;
using TGridDrawState = TSmallSet<TGridDrawStateItem>;

using TDrawCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

// The cursor over a column or row boundary while sizing is allowed.
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;

class TStringGrid : public TCustomControl {
public:
    explicit TStringGrid(TComponent* AOwner);
    ~TStringGrid() override;

    // ---- shape ----
    int GetColCount() const { return colCount_; }
    void SetColCount(int count);
    int GetRowCount() const { return rowCount_; }
    // Rows beyond the new count lose their cells.
    void SetRowCount(int count);
    int GetFixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int GetFixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);
    int GetDefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int width);
    int GetDefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    int GetGridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width);
    TGridOptions GetOptions() const { return options_; }
    void SetOptions(TGridOptions options);
    bool GetDefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on);
    Stdctrls::TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(Stdctrls::TScrollStyle bars);
    TColor GetFixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor color);

    VCL_PROPERTY(TStringGrid, int, ColCount, GetColCount, SetColCount);              // default 5
    VCL_PROPERTY(TStringGrid, int, RowCount, GetRowCount, SetRowCount);              // default 5
    VCL_PROPERTY(TStringGrid, int, FixedCols, GetFixedCols, SetFixedCols);           // default 1
    VCL_PROPERTY(TStringGrid, int, FixedRows, GetFixedRows, SetFixedRows);           // default 1
    VCL_PROPERTY(TStringGrid, int, DefaultColWidth, GetDefaultColWidth, SetDefaultColWidth);    // 64
    VCL_PROPERTY(TStringGrid, int, DefaultRowHeight, GetDefaultRowHeight, SetDefaultRowHeight); // 24
    VCL_PROPERTY(TStringGrid, int, GridLineWidth, GetGridLineWidth, SetGridLineWidth);          // 1
    VCL_PROPERTY(TStringGrid, TGridOptions, Options, GetOptions, SetOptions);
    VCL_PROPERTY(TStringGrid, bool, DefaultDrawing, GetDefaultDrawing, SetDefaultDrawing);     // true
    VCL_PROPERTY(TStringGrid, Stdctrls::TScrollStyle, ScrollBars, GetScrollBars, SetScrollBars);  // ssBoth
    VCL_PROPERTY(TStringGrid, TColor, FixedColor, GetFixedColor, SetFixedColor);    // clBtnFace
    // The colour of the grid lines between cells that are not fixed (fixed cells: clGray).
    TColor GridLineColor = clSilver;

    int GetColWidth(int col) const;
    void SetColWidth(int col, int width);
    int GetRowHeight(int row) const;
    void SetRowHeight(int row, int height);

    // ColWidths[i] and RowHeights[i]: read and assigned like an array of ints.
    class SizeRef {
    public:
        SizeRef(TStringGrid* grid, int index, bool column) : grid_(grid), index_(index), column_(column) {}
        operator int() const { return column_ ? grid_->GetColWidth(index_) : grid_->GetRowHeight(index_); }
        SizeRef& operator=(int v) {
            if (column_)
                grid_->SetColWidth(index_, v);
            else
                grid_->SetRowHeight(index_, v);
            return *this;
        }
        SizeRef& operator=(const SizeRef& other) { return *this = static_cast<int>(other); }
        SizeRef& operator+=(int v) { return *this = static_cast<int>(*this) + v; }

    private:
        TStringGrid* grid_;
        int index_;
        bool column_;
    };
    class SizesAccess {
    public:
        SizesAccess(TStringGrid* grid, bool column) : grid_(grid), column_(column) {}
        SizeRef operator[](int index) const { return SizeRef(grid_, index, column_); }

    private:
        TStringGrid* grid_;
        bool column_;
    };
    SizesAccess ColWidths{this, true};
    SizesAccess RowHeights{this, false};

    // ---- cells ----
    // The text of a cell; empty outside the grid. Writing outside the grid (a negative index)
    // is ignored; writing inside repaints the cell.
    AnsiString GetCell(int col, int row) const;
    void SetCell(int col, int row, const AnsiString& text);

    // Cells[col][row]: read and assigned like a two-dimensional array of texts.
    class CellRef {
    public:
        CellRef(TStringGrid* grid, int col, int row) : grid_(grid), col_(col), row_(row) {}
        operator AnsiString() const { return grid_->GetCell(col_, row_); }
        CellRef& operator=(const AnsiString& text) {
            grid_->SetCell(col_, row_, text);
            return *this;
        }
        CellRef& operator=(const char* text) { return *this = AnsiString(text); }
        CellRef& operator=(const CellRef& other) { return *this = static_cast<AnsiString>(other); }
        CellRef& operator+=(const AnsiString& text) { return *this = static_cast<AnsiString>(*this) + text; }
        AnsiString Value() const { return grid_->GetCell(col_, row_); }
        std::string str() const { return Value().str(); }
        int Length() const { return Value().Length(); }
        friend bool operator==(const CellRef& a, const AnsiString& b) { return a.Value() == b; }
        friend bool operator==(const CellRef& a, const char* b) { return a.Value() == AnsiString(b); }
        friend bool operator!=(const CellRef& a, const AnsiString& b) { return !(a == b); }
        friend bool operator!=(const CellRef& a, const char* b) { return !(a == b); }

    private:
        TStringGrid* grid_;
        int col_, row_;
    };
    class ColumnCells {
    public:
        ColumnCells(TStringGrid* grid, int col) : grid_(grid), col_(col) {}
        CellRef operator[](int row) const { return CellRef(grid_, col_, row); }

    private:
        TStringGrid* grid_;
        int col_;
    };
    class CellsAccess {
    public:
        explicit CellsAccess(TStringGrid* grid) : grid_(grid) {}
        ColumnCells operator[](int col) const { return ColumnCells(grid_, col); }

    private:
        TStringGrid* grid_;
    };
    CellsAccess Cells{this};

    // ---- current cell and scrolling ----
    int GetCol() const { return col_; }
    void SetCol(int col);
    int GetRow() const { return row_; }
    void SetRow(int row);
    int GetTopRow() const { return topRow_; }
    void SetTopRow(int row);
    int GetLeftCol() const { return leftCol_; }
    void SetLeftCol(int col);
    VCL_PROPERTY(TStringGrid, int, Col, GetCol, SetCol);
    VCL_PROPERTY(TStringGrid, int, Row, GetRow, SetRow);
    VCL_PROPERTY(TStringGrid, int, TopRow, GetTopRow, SetTopRow);
    VCL_PROPERTY(TStringGrid, int, LeftCol, GetLeftCol, SetLeftCol);
    // Rows and columns that are not fixed and fit wholly in the client area from TopRow/LeftCol.
    int VisibleRowCount() const;
    int VisibleColCount() const;

    // ---- geometry ----
    // A cell's rectangle in client coordinates; empty when the cell is not on screen.
    TRect CellRect(int col, int row) const;
    // The cell under a client point; -1, -1 outside every cell.
    void MouseToCell(int x, int y, int& col, int& row) const;
    // The area the cells are drawn in: the client area less the scroll bars shown.
    TRect CellArea() const;
    // Whether the vertical (horizontal) scroll bar is shown: allowed and needed.
    bool VerticalBarShown() const;
    bool HorizontalBarShown() const;
    static constexpr int kScrollBarSize = 17;

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;

protected:
    void Paint() override;
    void WndProc(TMessage& Message) override;
    // Draws one cell: the default look (with DefaultDrawing), then OnDrawCell.
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);

private:
    enum class Drag { None, ColSize, RowSize, VThumb, HThumb };

    int Extent(const std::vector<int>& sizes, int def, int from, int to) const;
    int LastFullyVisible(bool rows) const;
    int MaxTop(bool rows) const;
    void ClampScroll();
    TGridDrawState StateOf(int col, int row) const;
    void PaintLines(const TRect& rect, bool fixedCol, bool fixedRow);
    void PaintScrollBar(bool vertical);
    void ScrollBarClick(bool vertical, int pos);
    // The thumb's place along a bar of `length` pixels, in bar coordinates.
    void ThumbOf(bool vertical, int& start, int& size) const;
    // The column (row) whose right (bottom) boundary lies within 2 pixels of x (y) inside the
    // fixed rows (columns); -1 when none.
    int SizingBoundary(bool columns, int x, int y) const;
    bool MoveCurrent(int col, int row);

    int colCount_ = 5, rowCount_ = 5, fixedCols_ = 1, fixedRows_ = 1;
    int defaultColWidth_ = 64, defaultRowHeight_ = 24, gridLineWidth_ = 1;
    std::vector<int> colWidths_, rowHeights_;
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    bool defaultDrawing_ = true;
    Stdctrls::TScrollStyle scrollBars_ = Stdctrls::ssBoth;
    TColor fixedColor_ = clBtnFace;
    std::map<std::pair<int, int>, AnsiString> cells_;  // (row, col)
    int col_ = 1, row_ = 1, topRow_ = 1, leftCol_ = 1;

    Drag drag_ = Drag::None;
    int dragIndex_ = -1, dragOrigin_ = 0, dragStartSize_ = 0, dragStartTop_ = 0;
    TCursor restCursor_ = crDefault;
};

}  // namespace Grids

using namespace Grids;
