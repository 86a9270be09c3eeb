/*
 * Scrolls a box's children vertically by moving them. position_ records how far up they have been
 * moved, and ScrollBy shifts every child by the difference. The scroll bar object reads and writes
 * that offset, clamping it to the range: the children's lowest bottom, or a range that was set.
 * The box paints the bar over its children and keeps presses on the bar from reaching them. It
 * turns the wheel, presses beside the thumb and thumb drags into SetPosition calls.
 */
#include "platform/vcl/AdvScrollBox.h"

#include <algorithm>

namespace Advscrollbox {

namespace {
// The children's lowest bottom, as if not scrolled.
int ChildrenExtent(const TAdvScrollBox& box, int position) {
    // Adds the scrolled amount back to each visible child's bottom. For example, a child at Top
    // -40 with Height 100 at position 60 reaches 120.
    int bottom = 0;
    for (int i = 0; i < box.ControlCount; ++i) {
        const TControl* c = box.GetControl(i);
        if (c->Visible) bottom = std::max(bottom, c->Top + c->Height + position);
    }
    return bottom;
}
}  // namespace

int TControlScrollBar::GetPosition() const { return box_.position_; }

void TControlScrollBar::SetPosition(int position) {
    // The largest position puts the end of the range at the bottom edge. With range 300 and height
    // 100, positions run from 0 to 200. A range that fits gives 0.
    const int most = std::max(0, GetRange() - box_.Height);
    position = std::clamp(position, 0, most);
    // ScrollBy takes old minus new. Moving the position from 0 to 50 passes dy -50: children move
    // up 50, and position_ -= dy makes it 50.
    if (position != box_.position_) box_.ScrollBy(0, box_.position_ - position);
}

int TControlScrollBar::GetRange() const {
    return box_.range_ >= 0 ? box_.range_ : ChildrenExtent(box_, box_.position_);
}

void TControlScrollBar::SetRange(int range) {
    // Any negative range becomes -1, meaning the range comes from the children. Setting the
    // current position again re-clamps it to the new range.
    box_.range_ = std::max(-1, range);
    SetPosition(GetPosition());
    box_.Invalidate();
}

bool TControlScrollBar::GetVisible() const { return GetRange() > box_.Height; }

TAdvScrollBox::TAdvScrollBox(TComponent* AOwner)
    : TWinControl(AOwner), VertScrollBar(new TControlScrollBar(*this)), bar_(VertScrollBar) {
    width_ = 185;
    height_ = 41;
}

TAdvScrollBox::~TAdvScrollBox() = default;

void TAdvScrollBox::ScrollBy(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    // Every child is moved, visible or not, so hidden children keep their place relative to the
    // others.
    position_ -= dy;
    for (int i = 0; i < ControlCount; ++i) {
        TControl* c = GetControl(i);
        c->SetBounds(c->Left + dx, c->Top + dy, c->Width, c->Height);
    }
    Invalidate();
}

void TAdvScrollBox::ScrollInView(TControl* control) {
    // Only direct children are scrolled into view.
    if (control == nullptr || control->Parent != this) return;
    // Top is relative to the box's top edge. Above the view, the position drops by the overshoot.
    // Past the bottom, it rises by the overhang: Top 90, Height 30, height 100 raises it by 20.
    if (control->Top < 0)
        VertScrollBar->SetPosition(position_ + control->Top);
    else if (control->Top + control->Height > height_)
        VertScrollBar->SetPosition(position_ + control->Top + control->Height - height_);
}

int TAdvScrollBox::GetClientWidth() const {
    // The bar's Size is taken off only while the bar shows, and the width never goes below zero.
    return bar_ && bar_->GetVisible() ? std::max(0, width_ - bar_->Size) : width_;
}

TControl* TAdvScrollBox::ControlAtPos(const TPoint& p) const {
    if (p.X >= GetClientWidth()) return nullptr;  // the bar is the box's own
    return TWinControl::ControlAtPos(p);
}

TRect TAdvScrollBox::ThumbRect() const {
    const int range = bar_->GetRange();
    if (range <= height_ || height_ <= 0) return TRect();
    // The thumb's share of the bar equals the visible share of the range, with a 16-pixel minimum.
    // For height 100 and range 400 the thumb is 25 pixels, and at position 300 its top is 75 * 300
    // / 300 = 75.
    const int thumb = std::max(16, height_ * height_ / range);
    const int top = (height_ - thumb) * position_ / std::max(1, range - height_);
    return TRect(width_ - bar_->Size, top, width_, top + thumb);
}

void TAdvScrollBox::PaintOverChildren(TCanvas& canvas) {
    if (!bar_->GetVisible()) return;
    canvas.Brush->Style = bsSolid;
    canvas.Brush->Color = bar_->Color;
    canvas.FillRect(TRect(width_ - bar_->Size, 0, width_, height_));
    const TRect thumb = ThumbRect();
    canvas.Brush->Color = bar_->ThumbColor;
    canvas.Pen->Style = psClear;
    canvas.RoundRect(thumb.Left + 1, thumb.Top + 1, thumb.Right - 1, thumb.Bottom - 1, bar_->Size - 2, bar_->Size - 2);
    canvas.Pen->Style = psSolid;
}

void TAdvScrollBox::WndProc(TMessage& m) {
    const int y = MouseY(m.LParam);
    switch (m.Msg) {
        case WM_MOUSEWHEEL: {
            // The signed high word of WParam is the wheel delta, 120 per notch, and smaller deltas
            // truncate to no scroll. A positive delta lowers the position, moving the view toward
            // the top.
            const int notches = static_cast<int16_t>((m.WParam >> 16) & 0xFFFF) / 120;
            VertScrollBar->SetPosition(position_ - notches * VertScrollBar->Increment);
            m.Result = 1;
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // the second press of a double click pages as a press does
            if (bar_->GetVisible() && MouseX(m.LParam) >= GetClientWidth()) {
                const TRect thumb = ThumbRect();
                // A press on the thumb starts a drag, remembering where it started and the
                // position at that time.
                if (y >= thumb.Top && y < thumb.Bottom) {
                    dragFrom_ = y;
                    dragPosition_ = position_;
                } else {
                    // A click beside the thumb moves a page.
                    VertScrollBar->SetPosition(position_ + (y < thumb.Top ? -height_ : height_));
                }
            }
            break;
        case WM_MOUSEMOVE:
            if (dragFrom_ >= 0 && (m.WParam & MK_LBUTTON)) {
                const TRect thumb = ThumbRect();
                const int track = height_ - thumb.Height();
                if (track > 0)
                    VertScrollBar->SetPosition(dragPosition_ +
                                               (y - dragFrom_) * (bar_->GetRange() - height_) / track);
            }
            break;
        // Releasing the button anywhere ends the drag.
        case WM_LBUTTONUP: dragFrom_ = -1; break;
        default: break;
    }
    // Every message except the wheel still reaches the inherited handling, including presses on
    // the bar.
    TWinControl::WndProc(m);
}

}  // namespace Advscrollbox
