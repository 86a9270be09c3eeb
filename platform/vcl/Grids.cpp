/*
 * A string grid drawn and driven entirely by its own code: cell texts live in a sparse map keyed
 * by (row, column), and sizes live in per-column and per-row vectors that fall back to a default
 * past their end. Every position is derived on demand from these sizes, the grid line width, the
 * fixed rows and columns, and the scroll position (topRow_, leftCol_). Paint uses those positions
 * to draw lines, cells and its own scroll bars. WndProc turns presses, moves and keys into cell
 * moves, scrolling, and sizing or thumb drags, which last from button down to button up in drag_.
 * Setters change state, then clamp the scroll position and invalidate.
 */
#include "platform/vcl/Grids.h"

#include <algorithm>

namespace Grids {

namespace {

// Scroll bar colours, in TColor's 0x00BBGGRR order.
constexpr TColor kBarTrack = 0xF0F0F0;
constexpr TColor kBarButton = 0xE6E6E6;
constexpr TColor kBarThumb = 0xC2C2C2;
constexpr TColor kBarArrow = 0x606060;
constexpr TColor kFixedLine = clGray;
// Shortest thumb in pixels; a track shorter than this still limits the thumb to the track's
// length.
constexpr int kMinThumb = 12;
// Virtual keys the grid moves its current cell with.
constexpr unsigned kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
                   kVkRight = 0x27, kVkDown = 0x28;
// Pixels on either side of a column or row boundary within which a press starts a sizing drag.
constexpr int kSizingSlack = 2;

// Clips the drawing that follows to a rectangle of the canvas's own coordinates.
class CanvasClip {
public:
    // The device works in its own coordinates, so the canvas origin is added. A canvas without a
    // device clips nothing and pops nothing.
    CanvasClip(TCanvas& canvas, const TRect& r) : device_(canvas.Device()) {
        if (device_ != nullptr) device_->PushClip(r.Offset(canvas.OriginX(), canvas.OriginY()));
    }
    ~CanvasClip() {
        if (device_ != nullptr) device_->PopClip();
    }
    // Not copyable, so each PushClip gets exactly one PopClip.
    CanvasClip(const CanvasClip&) = delete;
    CanvasClip& operator=(const CanvasClip&) = delete;

private:
    Graphics::detail::PaintDevice* device_;
};

bool AllowsVertical(Stdctrls::TScrollStyle s) { return s == Stdctrls::ssVertical || s == Stdctrls::ssBoth; }
bool AllowsHorizontal(Stdctrls::TScrollStyle s) { return s == Stdctrls::ssHorizontal || s == Stdctrls::ssBoth; }

// A small filled triangle pointing up, down, left or right, centred in a button.
void Arrow(TCanvas& canvas, const TRect& button, int dx, int dy) {
    const int cx = (button.Left + button.Right) / 2, cy = (button.Top + button.Bottom) / 2;
    canvas.Pen->Color = kBarArrow;
    canvas.Pen->Width = 1;
    for (int i = 0; i < 4; ++i) {
        // Row i of the triangle, from its tip (which lies towards the direction): 2i + 1
        // pixels across.
        const int along = -2 + i;
        if (dy != 0) {
            // For an up arrow (dy = -1), rows run from cy - 2 (one pixel, the tip) to cy + 1
            // (seven pixels); for a down arrow the same rows are mirrored about cy.
            const int y = cy - along * dy;
            canvas.MoveTo(cx - i, y);
            canvas.LineTo(cx + i + 1, y);
        } else {
            const int x = cx - along * dx;
            canvas.MoveTo(x, cy - i);
            canvas.LineTo(x, cy + i + 1);
        }
    }
}

}  // namespace

TStringGrid::TStringGrid(TComponent* AOwner) : TCustomControl(AOwner) {
    color_ = clWindow;
    TabStop = true;
    width_ = 320;
    height_ = 120;
}

TStringGrid::~TStringGrid() = default;

// ---- shape ----

void TStringGrid::SetColCount(int count) {
    // At least one column is kept. The fixed columns shrink so that one scrolling column remains:
    // 3 fixed columns and a new count of 2 leave 1 fixed.
    count = std::max(1, count);
    if (count == colCount_) return;
    if (count <= fixedCols_) fixedCols_ = count - 1;
    colCount_ = count;
    // Stored widths are only cut back here, never extended; columns past the vector use the
    // default width.
    colWidths_.resize(std::min(colWidths_.size(), static_cast<size_t>(count)));
    // The map is ordered by row first, so the texts of removed columns are scattered through it
    // and every entry has to be checked.
    for (auto it = cells_.begin(); it != cells_.end();)
        it = it->first.second >= count ? cells_.erase(it) : std::next(it);
    col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetRowCount(int count) {
    count = std::max(1, count);
    if (count == rowCount_) return;
    if (count <= fixedRows_) fixedRows_ = count - 1;
    rowCount_ = count;
    rowHeights_.resize(std::min(rowHeights_.size(), static_cast<size_t>(count)));
    // Here the removed rows form the tail of the row-first map, so a single range erase drops
    // them.
    cells_.erase(cells_.lower_bound({count, 0}), cells_.end());
    row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetFixedCols(int count) {
    // At least one scrolling column must remain; out-of-range counts throw and change nothing.
    if (count < 0 || count >= colCount_) throw EInvalidGridOperation("Fixed column count must be less than column count");
    fixedCols_ = count;
    col_ = std::max(col_, fixedCols_);
    leftCol_ = std::max(leftCol_, fixedCols_);
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetFixedRows(int count) {
    if (count < 0 || count >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
    fixedRows_ = count;
    row_ = std::max(row_, fixedRows_);
    topRow_ = std::max(topRow_, fixedRows_);
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetDefaultColWidth(int width) {
    defaultColWidth_ = std::max(0, width);
    // Drops every per-column width, so each column takes the new default.
    colWidths_.clear();
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int height) {
    defaultRowHeight_ = std::max(0, height);
    rowHeights_.clear();
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetGridLineWidth(int width) {
    gridLineWidth_ = std::max(0, width);
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetOptions(TGridOptions options) {
    options_ = options;
    // Turning off both sizing options ends a sizing drag in progress; a thumb drag goes on.
    if (!options_.Contains(goColSizing) && !options_.Contains(goRowSizing) && drag_ != Drag::VThumb &&
        drag_ != Drag::HThumb)
        drag_ = Drag::None;
    Invalidate();
}

void TStringGrid::SetDefaultDrawing(bool on) {
    defaultDrawing_ = on;
    Invalidate();
}

void TStringGrid::SetScrollBars(Stdctrls::TScrollStyle bars) {
    scrollBars_ = bars;
    ClampScroll();
    Invalidate();
}

void TStringGrid::SetFixedColor(TColor color) {
    fixedColor_ = color;
    Invalidate();
}

int TStringGrid::GetColWidth(int col) const {
    if (col < 0 || col >= colCount_) return 0;
    // Columns past the stored widths take the default width; an index out of range gives 0.
    return static_cast<size_t>(col) < colWidths_.size() ? colWidths_[col] : defaultColWidth_;
}

void TStringGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= colCount_) return;
    // New entries are filled with the current default, so the columns between keep the width they
    // already showed.
    if (colWidths_.size() <= static_cast<size_t>(col)) colWidths_.resize(col + 1, defaultColWidth_);
    colWidths_[col] = std::max(0, width);
    ClampScroll();
    Invalidate();
}

int TStringGrid::GetRowHeight(int row) const {
    if (row < 0 || row >= rowCount_) return 0;
    return static_cast<size_t>(row) < rowHeights_.size() ? rowHeights_[row] : defaultRowHeight_;
}

void TStringGrid::SetRowHeight(int row, int height) {
    if (row < 0 || row >= rowCount_) return;
    if (rowHeights_.size() <= static_cast<size_t>(row)) rowHeights_.resize(row + 1, defaultRowHeight_);
    rowHeights_[row] = std::max(0, height);
    ClampScroll();
    Invalidate();
}

// ---- cells ----

AnsiString TStringGrid::GetCell(int col, int row) const {
    // Arguments come as (col, row), but the key is (row, col). A cell never set reads as an empty
    // string.
    const auto it = cells_.find({row, col});
    return it == cells_.end() ? AnsiString() : it->second;
}

void TStringGrid::SetCell(int col, int row, const AnsiString& text) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
    // An empty text removes the entry, so the map holds only non-empty cells. Out-of-range cells
    // are ignored.
    if (text.IsEmpty())
        cells_.erase({row, col});
    else
        cells_[{row, col}] = text;
    Invalidate();
}

// ---- current cell and scrolling ----

bool TStringGrid::MoveCurrent(int col, int row) {
    // Only scrolling cells can be current. OnSelectCell sees the clamped cell and may refuse it,
    // in which case nothing changes and false is returned.
    col = std::clamp(col, fixedCols_, colCount_ - 1);
    row = std::clamp(row, fixedRows_, rowCount_ - 1);
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
    if (!canSelect) return false;
    col_ = col;
    row_ = row;
    // Scroll the new current cell into view.
    if (row_ < topRow_) SetTopRow(row_);
    while (row_ > LastFullyVisible(true) && topRow_ < MaxTop(true)) SetTopRow(topRow_ + 1);
    if (col_ < leftCol_) SetLeftCol(col_);
    while (col_ > LastFullyVisible(false) && leftCol_ < MaxTop(false)) SetLeftCol(leftCol_ + 1);
    Invalidate();
    return true;
}

void TStringGrid::SetCol(int col) { MoveCurrent(col, row_); }
void TStringGrid::SetRow(int row) { MoveCurrent(col_, row); }

void TStringGrid::SetTopRow(int row) {
    // The upper bound is raised to fixedRows_ so std::clamp always gets lo <= hi, even when MaxTop
    // falls below the fixed rows.
    row = std::clamp(row, fixedRows_, std::max(fixedRows_, MaxTop(true)));
    if (row == topRow_) return;
    topRow_ = row;
    Invalidate();
    // The event fires only when the top row actually changed.
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TStringGrid::SetLeftCol(int col) {
    col = std::clamp(col, fixedCols_, std::max(fixedCols_, MaxTop(false)));
    if (col == leftCol_) return;
    leftCol_ = col;
    Invalidate();
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Neither invalidates nor fires OnTopLeftChanged; every caller invalidates afterwards.
void TStringGrid::ClampScroll() {
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, MaxTop(true)));
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, MaxTop(false)));
}

// Pixels that the rows (columns) [from, to) take, their lines included.
int TStringGrid::Extent(const std::vector<int>& sizes, int def, int from, int to) const {
    int sum = 0;
    for (int i = from; i < to; ++i)
        sum += (static_cast<size_t>(i) < sizes.size() ? sizes[i] : def) + gridLineWidth_;
    return sum;
}

// The first scrolling row (column) that can stand at the top (left) with the rest of the grid
// still filling the area below (right of) the fixed ones.
int TStringGrid::MaxTop(bool rows) const {
    const TRect area = CellArea();
    const int count = rows ? rowCount_ : colCount_;
    const int fixed = rows ? fixedRows_ : fixedCols_;
    const auto& sizes = rows ? rowHeights_ : colWidths_;
    const int def = rows ? defaultRowHeight_ : defaultColWidth_;
    const int room = (rows ? area.Height() : area.Width()) - Extent(sizes, def, 0, fixed);
    int top = count, used = 0;
    while (top > fixed) {
        const int size = Extent(sizes, def, top - 1, top);
        // The `top < count` test always takes the last entry, even when it alone overflows, so the
        // result stays within count - 1.
        if (used + size > room && top < count) break;
        used += size;
        --top;
    }
    return std::min(top, count - 1);
}

// Starts just past the fixed extent and adds each entry from the first scrolled one. An entry
// counts when its bottom (or right) edge, without its own line, is within the area. Returns first
// - 1 when even the first does not fit.
int TStringGrid::LastFullyVisible(bool rows) const {
    const TRect area = CellArea();
    const int count = rows ? rowCount_ : colCount_;
    const int fixed = rows ? fixedRows_ : fixedCols_;
    const int first = rows ? topRow_ : leftCol_;
    const auto& sizes = rows ? rowHeights_ : colWidths_;
    const int def = rows ? defaultRowHeight_ : defaultColWidth_;
    int pos = Extent(sizes, def, 0, fixed);
    const int end = rows ? area.Height() : area.Width();
    int last = first - 1;
    for (int i = first; i < count; ++i) {
        // Example: 1 fixed row of 24 + 1, a 100-pixel area and rows of 24: the bottom edges fall
        // at 49, 74, 99 and then 124, so three rows count.
        pos += Extent(sizes, def, i, i + 1) - gridLineWidth_;
        if (pos > end) break;
        pos += gridLineWidth_;
        last = i;
    }
    return last;
}

// Never negative, even when no row fits.
int TStringGrid::VisibleRowCount() const { return std::max(0, LastFullyVisible(true) - topRow_ + 1); }
int TStringGrid::VisibleColCount() const { return std::max(0, LastFullyVisible(false) - leftCol_ + 1); }

// ---- geometry ----

bool TStringGrid::VerticalBarShown() const {
    // Totals are compared with the whole control; the bars' room is taken into account only in the
    // second test.
    if (!AllowsVertical(scrollBars_)) return false;
    const int rows = Extent(rowHeights_, defaultRowHeight_, 0, rowCount_);
    const int cols = Extent(colWidths_, defaultColWidth_, 0, colCount_);
    if (rows > height_) return true;
    // A horizontal bar takes room from the rows.
    return AllowsHorizontal(scrollBars_) && cols > width_ && rows > height_ - kScrollBarSize;
}

bool TStringGrid::HorizontalBarShown() const {
    if (!AllowsHorizontal(scrollBars_)) return false;
    const int cols = Extent(colWidths_, defaultColWidth_, 0, colCount_);
    return cols > width_ - (VerticalBarShown() ? kScrollBarSize : 0);
}

TRect TStringGrid::CellArea() const {
    // The client area minus any shown bars, never negative.
    return TRect(0, 0, std::max(0, width_ - (VerticalBarShown() ? kScrollBarSize : 0)),
                 std::max(0, height_ - (HorizontalBarShown() ? kScrollBarSize : 0)));
}

TRect TStringGrid::CellRect(int col, int row) const {
    // An empty rect stands for a cell that is out of range or scrolled off to the top or left.
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return TRect();
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_)) return TRect();
    // A scrolling cell sits past all fixed columns plus the columns from leftCol_ up to it.
    const int x = col < fixedCols_ ? Extent(colWidths_, defaultColWidth_, 0, col)
                                   : Extent(colWidths_, defaultColWidth_, 0, fixedCols_) +
                                         Extent(colWidths_, defaultColWidth_, leftCol_, col);
    const int y = row < fixedRows_ ? Extent(rowHeights_, defaultRowHeight_, 0, row)
                                   : Extent(rowHeights_, defaultRowHeight_, 0, fixedRows_) +
                                         Extent(rowHeights_, defaultRowHeight_, topRow_, row);
    // A cell partly past the area is cut to it; one wholly past it gives an empty rect.
    const TRect r = TRect(x, y, x + GetColWidth(col), y + GetRowHeight(row)).Intersect(CellArea());
    return r.IsEmpty() ? TRect() : r;
}

void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
    // Both stay -1 for a point outside the cell area, on a grid line, or past the last cell.
    col = row = -1;
    if (!CellArea().Contains(x, y)) return;
    auto find = [&](bool rows, int at) {
        const int count = rows ? rowCount_ : colCount_;
        const int fixed = rows ? fixedRows_ : fixedCols_;
        const int first = rows ? topRow_ : leftCol_;
        const auto& sizes = rows ? rowHeights_ : colWidths_;
        const int def = rows ? defaultRowHeight_ : defaultColWidth_;
        int pos = 0;
        for (int i = 0; i < count; ++i) {
            if (i >= fixed && i < first) continue;
            const int size = Extent(sizes, def, i, i + 1);
            // A point in the trailing gridLineWidth_ pixels of an entry is on its line, which
            // belongs to no cell.
            if (at < pos + size) return at < pos + size - gridLineWidth_ ? i : -1;
            pos += size;
        }
        return -1;
    };
    const int c = find(false, x), r = find(true, y);
    if (c >= 0 && r >= 0) {
        col = c;
        row = r;
    }
}

TGridDrawState TStringGrid::StateOf(int col, int row) const {
    TGridDrawState state;
    // A fixed cell gets only gdFixed, never a selection or the focus.
    if (col < fixedCols_ || row < fixedRows_) return state << gdFixed;
    const bool current = col == col_ && row == row_;
    // With goRowSelect, every cell of the current row is marked selected.
    if (current || (options_.Contains(goRowSelect) && row == row_)) state <<= gdSelected;
    if (current && Focused()) state <<= gdFocused;
    return state;
}

// ---- painting ----

void TStringGrid::PaintLines(const TRect& r, bool fixedCol, bool fixedRow) {
    // Each cell draws its own right and bottom lines. The bottom line runs to r.Right + width, so
    // it also fills the corner where the two lines cross.
    if (gridLineWidth_ <= 0) return;
    const bool fixed = fixedCol || fixedRow;
    // Fixed cells use the gray line colour and the fixed-line options; the others use
    // GridLineColor and goVertLine/goHorzLine.
    const TColor color = fixed ? kFixedLine : GridLineColor;
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = color;
    if (options_.Contains(fixed ? goFixedVertLine : goVertLine))
        Canvas->FillRect(TRect(r.Right, r.Top, r.Right + gridLineWidth_, r.Bottom + gridLineWidth_));
    if (options_.Contains(fixed ? goFixedHorzLine : goHorzLine))
        Canvas->FillRect(TRect(r.Left, r.Bottom, r.Right + gridLineWidth_, r.Bottom + gridLineWidth_));
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    // The font is copied from the control for each cell, so changes a handler makes to the canvas
    // font do not carry to the next cell.
    Canvas->Font->Assign(*Font);
    Canvas->Brush->Style = bsSolid;
    Canvas->Pen->Color = clBlack;
    Canvas->Pen->Width = 1;
    // The current cell is highlighted unless it has the focus (then only a focus frame shows),
    // as the class library's grid does; a whole selected row always is.
    const bool highlight = state.Contains(gdSelected) &&
                           (!state.Contains(gdFocused) || options_.Contains(goDrawFocusSelected) ||
                            options_.Contains(goRowSelect));
    if (state.Contains(gdFixed)) {
        Canvas->Brush->Color = fixedColor_;
    } else if (highlight) {
        Canvas->Brush->Color = clHighlight;
        Canvas->Font->Color = clHighlightText;
    } else {
        Canvas->Brush->Color = color_;
    }
    {
        // Text starts 2 pixels inside the cell and is clipped to it; the brush set above fills the
        // cell behind it.
        CanvasClip clip(*Canvas, rect);
        if (defaultDrawing_) {
            Canvas->TextRect(rect, rect.Left + 2, rect.Top + 2, GetCell(col, row));
            if (state.Contains(gdFocused) && !highlight) {
                Canvas->Brush->Color = clGray;
                // FrameRect draws with the brush, so this gray brush gives the focus frame.
                Canvas->FrameRect(rect);
            }
        }
    }
    // The handler draws after the default drawing, with the canvas pen, brush and font as that
    // drawing left them.
    if (OnDrawCell) {
        // The owner draws its cell and the line around it (a line at the cell's left edge - 1 is
        // the grid line there); nothing it draws spills further into a neighbour.
        const TRect around(rect.Left - gridLineWidth_, rect.Top - gridLineWidth_, rect.Right + gridLineWidth_,
                           rect.Bottom + gridLineWidth_);
        CanvasClip clip(*Canvas, around.Intersect(CellArea()));
        OnDrawCell(this, col, row, rect, state);
    }
}

void TStringGrid::Paint() {
    // Cells are painted only inside this area; the bars and their corner are painted after it.
    const TRect area = CellArea();
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = color_;
    Canvas->FillRect(area);
    {
        CanvasClip clip(*Canvas, area);
        int y = 0;
        // Rows and columns scrolled off are skipped, and the walk stops once the next position is
        // past the area.
        for (int r = 0; r < rowCount_ && y < area.Bottom; ++r) {
            if (r >= fixedRows_ && r < topRow_) continue;
            const int h = GetRowHeight(r);
            int x = 0;
            for (int c = 0; c < colCount_ && x < area.Right; ++c) {
                if (c >= fixedCols_ && c < leftCol_) continue;
                const int w = GetColWidth(c);
                const TRect full(x, y, x + w, y + h);
                // Lines get the unclipped cell rect; the area clip cuts them, while DrawCell gets
                // the rect already cut to the area.
                PaintLines(full, c < fixedCols_, r < fixedRows_);
                const TRect rect = full.Intersect(area);
                if (!rect.IsEmpty()) DrawCell(c, r, rect, StateOf(c, r));
                x += w + gridLineWidth_;
            }
            y += h + gridLineWidth_;
        }
    }
    if (VerticalBarShown()) PaintScrollBar(true);
    if (HorizontalBarShown()) PaintScrollBar(false);
    if (VerticalBarShown() && HorizontalBarShown()) {
        Canvas->Brush->Color = kBarTrack;
        // With both bars, the square where they meet is filled with the track colour.
        Canvas->FillRect(TRect(area.Right, area.Bottom, width_, height_));
    }
}

// Positions are measured from the bar's start, which is 0 in client coordinates. Example: track
// 100, 10 scrolling rows, 4 visible and no fixed rows give size 100 * 4 / 10 = 40; with MaxTop 6
// and top row 3 the start is kScrollBarSize + 60 * 3 / 6 = kScrollBarSize + 30.
void TStringGrid::ThumbOf(bool vertical, int& start, int& size) const {
    const TRect area = CellArea();
    const int length = vertical ? area.Height() : area.Width();
    const int track = std::max(0, length - 2 * kScrollBarSize);
    const int fixed = vertical ? fixedRows_ : fixedCols_;
    const int count = vertical ? rowCount_ : colCount_;
    const int visible = std::max(1, vertical ? VisibleRowCount() : VisibleColCount());
    const int range = std::max(1, count - fixed);
    // Proportional to the visible share of the scrolling entries, at least kMinThumb and at most
    // the track.
    size = std::min(track, std::max(kMinThumb, track * std::min(visible, range) / range));
    const int maxTop = std::max(fixed, MaxTop(vertical));
    const int top = vertical ? topRow_ : leftCol_;
    const int travel = track - size;
    // When nothing can scroll (maxTop equals fixed), the thumb stays at the track's start.
    start = kScrollBarSize + (maxTop > fixed ? travel * (top - fixed) / (maxTop - fixed) : 0);
}

void TStringGrid::PaintScrollBar(bool vertical) {
    const TRect area = CellArea();
    const TRect bar = vertical ? TRect(area.Right, 0, area.Right + kScrollBarSize, area.Bottom)
                               : TRect(0, area.Bottom, area.Right, area.Bottom + kScrollBarSize);
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = kBarTrack;
    Canvas->FillRect(bar);
    const TRect first = vertical ? TRect(bar.Left, bar.Top, bar.Right, bar.Top + kScrollBarSize)
                                 : TRect(bar.Left, bar.Top, bar.Left + kScrollBarSize, bar.Bottom);
    const TRect last = vertical ? TRect(bar.Left, bar.Bottom - kScrollBarSize, bar.Right, bar.Bottom)
                                : TRect(bar.Right - kScrollBarSize, bar.Top, bar.Right, bar.Bottom);
    Canvas->Brush->Color = kBarButton;
    Canvas->FillRect(first);
    Canvas->FillRect(last);
    Arrow(*Canvas, first, vertical ? 0 : -1, vertical ? -1 : 0);
    Arrow(*Canvas, last, vertical ? 0 : 1, vertical ? 1 : 0);
    int start = 0, size = 0;
    ThumbOf(vertical, start, size);
    // A bar too short for a track draws only its buttons.
    if (size <= 0) return;
    Canvas->Brush->Color = kBarThumb;
    Canvas->FillRect(vertical ? TRect(bar.Left + 2, bar.Top + start, bar.Right - 2, bar.Top + start + size)
                              : TRect(bar.Left + start, bar.Top + 2, bar.Left + start + size, bar.Bottom - 2));
}

// ---- mouse ----

int TStringGrid::SizingBoundary(bool columns, int x, int y) const {
    // Columns are sized by pressing in the band of fixed rows, and rows in the band of fixed
    // columns. With no fixed rows (or columns) no boundary is found.
    const int along = columns ? x : y, across = columns ? y : x;
    const int fixedExtent = columns ? Extent(rowHeights_, defaultRowHeight_, 0, fixedRows_)
                                    : Extent(colWidths_, defaultColWidth_, 0, fixedCols_);
    if (across >= fixedExtent) return -1;
    const int count = columns ? colCount_ : rowCount_;
    for (int i = 0; i < count; ++i) {
        const TRect r = columns ? CellRect(i, 0) : CellRect(0, i);
        if (r.IsEmpty()) continue;
        // The boundary lies mid-line past the cell's visible right (bottom) edge; the first index
        // within the slack wins.
        const int edge = (columns ? r.Right : r.Bottom) + gridLineWidth_ / 2;
        if (along >= edge - kSizingSlack && along <= edge + kSizingSlack) return i;
    }
    return -1;
}

void TStringGrid::ScrollBarClick(bool vertical, int pos) {
    const TRect area = CellArea();
    const int length = vertical ? area.Height() : area.Width();
    const int top = vertical ? topRow_ : leftCol_;
    const int page = std::max(1, vertical ? VisibleRowCount() : VisibleColCount());
    int start = 0, size = 0;
    ThumbOf(vertical, start, size);
    int target = top;
    // The arrow buttons step by one, the track on either side of the thumb steps by a visible
    // page, and a press on the thumb starts a drag. Targets past the ends are clamped by SetTopRow
    // and SetLeftCol.
    if (pos < kScrollBarSize)
        target = top - 1;
    else if (pos >= length - kScrollBarSize)
        target = top + 1;
    else if (pos < start)
        target = top - page;
    else if (pos >= start + size)
        target = top + page;
    else {
        drag_ = vertical ? Drag::VThumb : Drag::HThumb;
        dragOrigin_ = pos;
        // The drag works out its scroll position from this top and the press position, not step by
        // step.
        dragStartTop_ = top;
        return;
    }
    if (vertical)
        SetTopRow(target);
    else
        SetLeftCol(target);
}

void TStringGrid::WndProc(TMessage& m) {
    // Read for every message, but the values matter only for mouse messages.
    const int x = MouseX(m.LParam), y = MouseY(m.LParam);
    switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {  // the second press of a double click chooses and scrolls as a press does
            const TRect area = CellArea();
            // Checked in this order: the bars, then a column boundary, then a row boundary, and
            // only then choosing a cell.
            if (VerticalBarShown() && x >= area.Right && y < area.Bottom) {
                ScrollBarClick(true, y);
            } else if (HorizontalBarShown() && y >= area.Bottom && x < area.Right) {
                ScrollBarClick(false, x);
            } else if (options_.Contains(goColSizing) && (dragIndex_ = SizingBoundary(true, x, y)) >= 0) {
                drag_ = Drag::ColSize;
                dragOrigin_ = x;
                dragStartSize_ = GetColWidth(dragIndex_);
            } else if (options_.Contains(goRowSizing) && (dragIndex_ = SizingBoundary(false, x, y)) >= 0) {
                drag_ = Drag::RowSize;
                dragOrigin_ = y;
                dragStartSize_ = GetRowHeight(dragIndex_);
            } else {
                int col = -1, row = -1;
                MouseToCell(x, y, col, row);
                // Presses on fixed cells or grid lines leave the current cell as it is.
                if (col >= fixedCols_ && row >= fixedRows_) MoveCurrent(col, row);
            }
            break;
        }
        case WM_MOUSEMOVE: {
            const bool held = (m.WParam & MK_LBUTTON) != 0;
            if (held && drag_ == Drag::ColSize && options_.Contains(goColSizing)) {
                // The new size is the start size plus the total movement, so it follows the
                // pointer exactly; SetColWidth keeps it at 0 or more.
                SetColWidth(dragIndex_, dragStartSize_ + (x - dragOrigin_));
            } else if (held && drag_ == Drag::RowSize && options_.Contains(goRowSizing)) {
                SetRowHeight(dragIndex_, dragStartSize_ + (y - dragOrigin_));
            } else if (held && (drag_ == Drag::VThumb || drag_ == Drag::HThumb)) {
                const bool vertical = drag_ == Drag::VThumb;
                int start = 0, size = 0;
                ThumbOf(vertical, start, size);
                const TRect area = CellArea();
                const int travel = std::max(1, (vertical ? area.Height() : area.Width()) - 2 * kScrollBarSize - size);
                const int fixed = vertical ? fixedRows_ : fixedCols_;
                const int span = std::max(fixed, MaxTop(vertical)) - fixed;
                // Pixel movement scaled to rows, truncated toward zero: travel 60 and span 6 turn
                // a 25-pixel drag into 2 rows.
                const int moved = ((vertical ? y : x) - dragOrigin_) * span / travel;
                if (vertical)
                    SetTopRow(dragStartTop_ + moved);
                else
                    SetLeftCol(dragStartTop_ + moved);
            } else if (!held) {
                // The sizing cursor over a boundary that the user may drag.
                const bool sizing = (options_.Contains(goColSizing) && SizingBoundary(true, x, y) >= 0) ||
                                    (options_.Contains(goRowSizing) && SizingBoundary(false, x, y) >= 0);
                // The previous cursor is saved only on entering a boundary, so a split cursor is
                // never saved over it, and it is restored on leaving.
                if (sizing && Cursor != crHSplit && Cursor != crVSplit) {
                    restCursor_ = Cursor;
                    Cursor = SizingBoundary(true, x, y) >= 0 ? crHSplit : crVSplit;
                } else if (!sizing && (Cursor == crHSplit || Cursor == crVSplit)) {
                    Cursor = restCursor_;
                }
            }
            break;
        }
        case WM_LBUTTONUP:
            // Releasing the button ends any kind of drag.
            drag_ = Drag::None;
            break;
        case WM_KEYDOWN: {
            // The arrows move the current cell by one, Page Up/Down by a screenful, Home/End to
            // the first and last column (rows with a row selection).
            const int page = std::max(1, VisibleRowCount());
            const bool rows = options_.Contains(goRowSelect);
            switch (static_cast<unsigned>(m.WParam)) {
                case kVkUp: MoveCurrent(col_, row_ - 1); break;
                case kVkDown: MoveCurrent(col_, row_ + 1); break;
                case kVkLeft: MoveCurrent(col_ - 1, row_); break;
                case kVkRight: MoveCurrent(col_ + 1, row_); break;
                case kVkPrior: MoveCurrent(col_, row_ - page); break;
                case kVkNext: MoveCurrent(col_, row_ + page); break;
                // Home and End move along the row, or with goRowSelect to the first scrolling row
                // and last row. MoveCurrent clamps every target, so keys at an edge stay put.
                case kVkHome: MoveCurrent(rows ? col_ : fixedCols_, rows ? fixedRows_ : row_); break;
                case kVkEnd: MoveCurrent(rows ? col_ : colCount_ - 1, rows ? rowCount_ - 1 : row_); break;
                default: break;
            }
            break;
        }
        case WM_MOUSEWHEEL: {
            // The signed high word of WParam counts 120 per notch.
            const int delta = static_cast<int16_t>((m.WParam >> 16) & 0xFFFF);
            // Three rows per notch, and a positive delta scrolls up. Integer division ignores a
            // partial notch: 60 scrolls nothing and -240 scrolls down six.
            SetTopRow(topRow_ - delta / 120 * 3);
            m.Result = 1;
            // Marked handled and kept from the base class; every other message also reaches
            // TCustomControl::WndProc.
            return;
        }
        default:
            break;
    }
    TCustomControl::WndProc(m);
}

}  // namespace Grids
