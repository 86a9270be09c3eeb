#include "platform/vcl/StdCtrls.h"

#include <climits>

#include "platform/vcl/Forms.h"
#include "platform/vcl/TextLayout.h"

namespace Stdctrls {

// ---- TCustomLabel ----

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    ParentColor = true;
    AdjustBounds();
}

void TCustomLabel::SetAutoSize(bool v) {
    if (v == autoSize_) return;
    autoSize_ = v;
    AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool v) {
    if (v == wordWrap_) return;
    wordWrap_ = v;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment v) {
    if (v == alignment_) return;
    alignment_ = v;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout v) {
    if (v == layout_) return;
    layout_ = v;
    Invalidate();
}

void TCustomLabel::SetTransparent(bool v) {
    if (v == transparent_) return;
    transparent_ = v;
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool v) {
    if (v == showAccelChar_) return;
    showAccelChar_ = v;
    AdjustBounds();
    Invalidate();
}

std::string TCustomLabel::DisplayText() const {
    const std::string& text = text_.str();
    if (!showAccelChar_) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string> TCustomLabel::Lines() const {
    return vcl::BreakLines(*Font, DisplayText(), width_, wordWrap_);
}

void TCustomLabel::AdjustBounds() {
    if (!autoSize_ || adjusting_) return;
    adjusting_ = true;
    const TSize extent = vcl::TextExtent(*Font, DisplayText(), wordWrap_ ? width_ : INT_MAX, wordWrap_);
    int left = left_;
    const int width = wordWrap_ ? width_ : extent.cx;
    // A right-aligned label keeps its right edge, as the class library's does.
    if (!wordWrap_ && alignment_ == taRightJustify) left = left_ + width_ - width;
    SetBounds(left, top_, width, extent.cy);
    adjusting_ = false;
}

void TCustomLabel::TextChanged() { AdjustBounds(); }

void TCustomLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TCustomLabel::Resize() {
    TGraphicControl::Resize();
    // With word wrap, a new width means new lines and a new height.
    if (wordWrap_) AdjustBounds();
}

void TCustomLabel::Paint() {
    TColor background = color_;
    if (ParentColor && parent_ != nullptr) background = parent_->Color;
    if (!transparent_) {
        Canvas->Brush->Color = background;
        Canvas->Brush->Style = bsSolid;
        Canvas->FillRect(GetClientRect());
    }
    Canvas->Brush->Style = bsClear;
    if (!enabled_) Canvas->Font->Color = clGrayText;
    // One line box for the whole caption: every line is as high as the tallest face the caption
    // uses (an East Asian face beside the Latin one), and every line's baseline lies at the same
    // depth in its line, whatever faces that line itself uses.
    const auto lines = Lines();
    vcl::TextMetrics& metrics = vcl::Metrics();
    const vcl::TextMetrics::LineBox box = metrics.Line(*Canvas->Font, DisplayText());
    const int total = box.height * static_cast<int>(lines.size());
    int y = 0;
    if (layout_ == tlCenter) y = (height_ - total) / 2;
    if (layout_ == tlBottom) y = height_ - total;
    for (const std::string& line : lines) {
        const int w = Canvas->TextWidth(line);
        int x = 0;
        if (alignment_ == taCenter) x = (width_ - w) / 2;
        if (alignment_ == taRightJustify) x = width_ - w;
        Canvas->TextOut(x, y + box.ascent - metrics.Line(*Canvas->Font, line).ascent, line);
        y += box.height;
    }
}

// ---- TButton ----

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    width_ = 75;
    height_ = 25;
    TabStop = true;
}

void TButton::Click() {
    if (ModalResult != 0) {
        if (Forms::TCustomForm* form = ParentForm()) form->ModalResult = ModalResult;
    }
    TWinControl::Click();
}

void TButton::WndProc(TMessage& Message) {
    if (Message.Msg == BM_CLICK) {
        if (visible_ && enabled_) Click();
        Message.Result = 0;
        return;
    }
    // A push button takes the second press of a double click as a press of its own: a double
    // click clicks it twice, as the system's buttons do.
    if (Message.Msg == WM_LBUTTONDBLCLK) Message.Msg = WM_LBUTTONDOWN;
    TWinControl::WndProc(Message);
}

void TButton::PaintControl(TCanvas& canvas) {
    // A flat face with a one-pixel frame, the caption centred; darker while pressed.
    canvas.Brush->Style = bsSolid;
    canvas.Brush->Color = pressed_ ? TColor(0xE5E5E5) : TColor(clBtnFace);
    canvas.FillRect(GetClientRect());
    canvas.Brush->Color = TColor(0x707070);
    canvas.FrameRect(GetClientRect());
    canvas.Font->Assign(*Font);
    if (!enabled_) canvas.Font->Color = clGrayText;
    canvas.Brush->Style = bsClear;
    const std::string text = text_.str();
    const int w = canvas.TextWidth(text), h = vcl::Metrics().Line(*canvas.Font, text).height;
    canvas.TextOut((width_ - w) / 2, (height_ - h) / 2, text);
}

}  // namespace Stdctrls
