/*
 * Draws a push button with either a picture for each state or a vertical gradient with a lighter
 * top band and a border, and centres a caption that may be wrapped. Mouse messages, MouseEnter and
 * MouseLeave set hot_ and request repaints; PaintControl picks the face, hot or down look from
 * down_, hot_ and pressed_. Buttons with a non-zero GroupIndex work as a group among controls of
 * the same parent: SetDown raises the others. Click sets or toggles down, then passes ModalResult
 * to the parent form before the base click handling.
 */
#include "platform/vcl/AdvGlowButton.h"

#include <algorithm>

#include "platform/vcl/CustomForm.h"
#include "platform/vcl/TextLayout.h"

namespace Advglowbutton {

namespace {

TColor Mix(TColor a, TColor b, int at, int of) {
    a = ColorToRGB(a);
    b = ColorToRGB(b);
    // Blends each colour component linearly, giving a at `at` 0 and b at `at` == `of`. For
    // example, components 0 and 200 at 1 of 5 give 40. std::max keeps `of` 0 from dividing by
    // zero.
    auto part = [&](int v, int w) { return v + (w - v) * at / std::max(1, of); };
    return RGBToColor(part(GetRValue(a), GetRValue(b)), part(GetGValue(a), GetGValue(b)),
                      part(GetBValue(a), GetBValue(b)));
}

}  // namespace

TAdvGlowButton::TAdvGlowButton(TComponent* AOwner)
    : TWinControl(AOwner),
      FacePicture(new TPicture),
      HotPicture(new TPicture),
      DownPicture(new TPicture),
      face_(FacePicture),
      hotFace_(HotPicture),
      downFace_(DownPicture) {
    width_ = 100;
    height_ = 32;
    Cursor = crHandPoint;
    Font->Color = clWhite;
    // Any change to a picture repaints the button.
    for (TPicture* p : {FacePicture, HotPicture, DownPicture}) p->OnChange = [this](TObject*) { Invalidate(); };
}

TAdvGlowButton::~TAdvGlowButton() {
    // The change handlers capture this, so they are cleared before the button is destroyed.
    for (TPicture* p : {FacePicture, HotPicture, DownPicture}) p->OnChange = nullptr;
}

void TAdvGlowButton::SetDown(bool down) {
    if (down == down_) return;
    if (!down && GroupIndex != 0 && !AllowAllUp) return;  // one of a group stays down
    down_ = down;
    // A button that goes down raises every other down button of its group among its parent's
    // controls.
    if (down_ && GroupIndex != 0 && parent_ != nullptr) {
        for (int i = 0; i < parent_->ControlCount; ++i) {
            auto* other = dynamic_cast<TAdvGlowButton*>(parent_->GetControl(i));
            if (other != nullptr && other != this && other->GroupIndex == GroupIndex && other->down_) {
                other->down_ = false;
                other->Invalidate();
            }
        }
    }
    Invalidate();
}

void TAdvGlowButton::Click() {
    if (GroupIndex != 0) {
        // With AllowAllUp, a click on a down group button raises it directly, since no sibling
        // needs updating.
        if (down_ && AllowAllUp) {
            down_ = false;
            Invalidate();
        } else {
            SetDown(true);
        }
    }
    // A non-zero ModalResult is copied to the parent form, if there is one.
    if (ModalResult != 0) {
        if (Forms::TCustomForm* form = ParentForm()) form->ModalResult = ModalResult;
    }
    TWinControl::Click();
}

void TAdvGlowButton::WndProc(TMessage& m) {
    if (m.Msg == BM_CLICK) {
        // BM_CLICK clicks only a visible, enabled button, and it is answered with 0 without
        // reaching the base class.
        if (visible_ && enabled_) Click();
        m.Result = 0;
        return;
    }
    // A press or release repaints the button, and the message then goes on to the base class.
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_LBUTTONUP) Invalidate();
    TWinControl::WndProc(m);
}

void TAdvGlowButton::MouseEnter() {
    hot_ = true;
    Invalidate();
    TWinControl::MouseEnter();
}

void TAdvGlowButton::MouseLeave() {
    hot_ = false;
    Invalidate();
    TWinControl::MouseLeave();
}

std::vector<std::string> TAdvGlowButton::CaptionLines() const {
    const std::string text = text_.str();
    // Without WordWrap, the caption is one line even when it is wider than the button.
    if (!WordWrap) return {text};
    // A run of three or more blanks between words is a break the caption asks for (a form puts
    // a short word on a line of its own that way, "SIGN           IN"); each part then wraps in
    // the button's width.
    std::vector<std::string> lines;
    size_t from = 0;
    // The <= lets an empty caption go through the loop once.
    while (from <= text.size()) {
        size_t run = text.find("   ", from);
        const std::string part = text.substr(from, run == std::string::npos ? std::string::npos : run - from);
        for (std::string& line : PartLines(part)) lines.push_back(std::move(line));
        if (run == std::string::npos) break;
        // The whole run of blanks is skipped, so "SIGN     IN" gives the parts "SIGN" and "IN".
        from = text.find_first_not_of(' ', run);
        if (from == std::string::npos) break;
    }
    // A caption of blanks only yields no lines, and is then returned unchanged as a single line.
    return lines.empty() ? std::vector<std::string>{text} : lines;
}

std::vector<std::string> TAdvGlowButton::PartLines(const std::string& text) const {
    // This leaves 2 pixels on each side, and never less than 1 pixel of room.
    const int room = std::max(1, width_ - 4);
    if (vcl::Metrics().Width(*Font, text) <= room) {
        const size_t from = text.find_first_not_of(' ');
        if (from == std::string::npos) return {};
        return {text.substr(from, text.find_last_not_of(' ') - from + 1)};
    }
    std::vector<std::string> lines = vcl::BreakLines(*Font, text, room, true);
    // Runs of blanks only space the words apart on one line: none starts or ends a line.
    for (std::string& line : lines) {
        const size_t from = line.find_first_not_of(' ');
        const size_t to = line.find_last_not_of(' ');
        line = from == std::string::npos ? std::string() : line.substr(from, to - from + 1);
    }
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    return lines;
}

void TAdvGlowButton::PaintControl(TCanvas& canvas) {
    // The pressed look shows only while the pointer stays over the button.
    const bool pressed = pressed_ && hot_;
    const bool down = down_ || pressed;
    const TRect all = GetClientRect();
    // Down and hot fall back to the face picture when their own bitmap is empty.
    TPicture* picture = down && !DownPicture->Bitmap->Empty() ? DownPicture
                        : hot_ && !HotPicture->Bitmap->Empty() ? HotPicture
                                                                : FacePicture;
    if (!picture->Bitmap->Empty()) {
        canvas.StretchDraw(all, picture->Bitmap);
    } else {
        const TColor from = down ? Appearance.ColorDown : hot_ ? Appearance.ColorHot : Appearance.Color;
        const TColor to = down ? Appearance.ColorDownTo : hot_ ? Appearance.ColorHotTo : Appearance.ColorTo;
        canvas.Brush->Style = bsSolid;
        // Draws one row per pixel: with height 32, row y mixes y/31 of the way from `from` to
        // `to`.
        for (int y = 0; y < height_; ++y) {
            canvas.Brush->Color = Mix(from, to, y, std::max(1, height_ - 1));
            canvas.FillRect(TRect(0, y, width_, y + 1));
        }
        // The glow: a lighter band along the top edge.
        canvas.Brush->Color = Mix(from, clWhite, 1, 5);
        canvas.FillRect(TRect(1, 1, width_ - 1, 2));
        canvas.Brush->Color = down ? Appearance.BorderColorDown : hot_ ? Appearance.BorderColorHot : Appearance.BorderColor;
        canvas.FrameRect(all);
    }
    canvas.Font->Assign(*Font);
    if (down && Appearance.TextColorDown != clNone)
        canvas.Font->Color = Appearance.TextColorDown;
    else if (hot_ && Appearance.TextColorHot != clNone)
        canvas.Font->Color = Appearance.TextColorHot;
    // A disabled button shows grey text whatever its state colours are.
    if (!enabled_) canvas.Font->Color = clGrayText;
    canvas.Brush->Style = bsClear;
    const std::vector<std::string> lines = CaptionLines();
    // The line height comes from the whole caption, so every line gets the same spacing.
    const vcl::TextMetrics::LineBox box = vcl::Metrics().Line(*canvas.Font, text_.str());
    const int total = box.height * static_cast<int>(lines.size());
    // The block of lines is centred vertically, and a pressed button shifts it down by one pixel.
    int top = (height_ - total) / 2 + (pressed ? 1 : 0);
    for (const std::string& line : lines) {
        const int w = vcl::Metrics().Width(*canvas.Font, line);
        // Each line is centred horizontally, and its baseline is aligned to the ascent of the
        // whole caption.
        canvas.TextOut((width_ - w) / 2, top + box.ascent - vcl::Metrics().Line(*canvas.Font, line).ascent, line);
        top += box.height;
    }
}

}  // namespace Advglowbutton
