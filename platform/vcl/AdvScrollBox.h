// TAdvScrollBox: a container whose children may reach below its bottom; the vertical scroll bar
// (a slim bar at the right, shown while the children reach below) moves them up and down, as do
// the mouse wheel and dragging the bar's thumb. Scrolling moves the children (their Top
// changes by the scrolled amount), as the class library's scroll box does.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

namespace Advscrollbox {

class TAdvScrollBox;

class TControlScrollBar {
public:
    explicit TControlScrollBar(TAdvScrollBox& box) : box_(box) {}
    int GetPosition() const;
    void SetPosition(int position);
    // The height of the children's extent (their lowest bottom, scrolled back), or the set one.
    int GetRange() const;
    void SetRange(int range);
    bool GetVisible() const;
    VCL_PROPERTY(TControlScrollBar, int, Position, GetPosition, SetPosition);
    VCL_PROPERTY(TControlScrollBar, int, Range, GetRange, SetRange);
    VCL_READONLY_PROPERTY(TControlScrollBar, bool, IsScrollBarVisible, GetVisible);
    // Pixels per wheel notch.
    int Increment = 24;
    // Width of the bar.
    int Size = 8;
    TColor Color = 0x2A1A0F;
    TColor ThumbColor = 0x9A7A5A;

private:
    TAdvScrollBox& box_;
};

class TAdvScrollBox : public TWinControl {
public:
    explicit TAdvScrollBox(TComponent* AOwner);
    ~TAdvScrollBox() override;

    TControlScrollBar* const VertScrollBar;
    void ScrollBy(int dx, int dy);
    // Scrolls so that the control (a child) is in view.
    void ScrollInView(TControl* control);
    int GetClientWidth() const override;
    TControl* ControlAtPos(const TPoint& p) const override;
    // The thumb's rectangle on the bar (empty when the bar is hidden).
    TRect ThumbRect() const;

protected:
    void WndProc(TMessage& Message) override;
    void PaintOverChildren(TCanvas& canvas) override;

private:
    friend class TControlScrollBar;
    std::unique_ptr<TControlScrollBar> bar_;
    int position_ = 0;
    int range_ = -1;  // -1: from the children
    int dragFrom_ = -1, dragPosition_ = 0;
};

}  // namespace Advscrollbox

using namespace Advscrollbox;
