// Pop-up windows of the FLTK display: a combo box's list, a popup menu, a tooltip. Each is a
// borderless window above the others that paints itself through its client. A grabbing pop-up
// takes all input: the mouse lights and chooses in it, a press outside it or Escape dismisses it.
// Closing deletes the window later (Fl::delete_widget), since a choice closes it from inside its
// own event handling.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/vcl/TextLayout.h"
#include "platform/vcl/fltk/FltkPaint.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/fl_draw.H>

namespace vcl::fltk {

namespace {

// Keeps a rectangle of the given size on the screen that holds the point.
void FitOnScreen(int& x, int& y, int w, int h) {
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, x, y);
    x = std::max(sx, std::min(x, sx + sw - w));
    y = std::max(sy, std::min(y, sy + sh - h));
}

class PopupWindow final : public Fl_Menu_Window {
public:
    PopupWindow(vcl::PopupClient* client, int x, int y, int w, int h, bool grab)
        : Fl_Menu_Window(x, y, w, h), client_(client), grab_(grab) {
        end();
        set_override();
        clear_border();
    }

    void draw() override {
        auto device = MakeWindowDevice();
        TCanvas canvas(device.get(), 0, 0);
        if (client_ != nullptr) client_->PaintPopup(canvas);
    }

    int handle(int event) override {
        if (client_ == nullptr) return Fl_Menu_Window::handle(event);
        const int x = Fl::event_x(), y = Fl::event_y();
        const bool inside = x >= 0 && y >= 0 && x < w() && y < h();
        switch (event) {
            case FL_ENTER:
            case FL_MOVE:
            case FL_DRAG:
                if (inside) client_->PopupMouseMove(x, y);
                return 1;
            case FL_PUSH:
                PressElsewhere();
                if (!inside) {
                    Dismiss();
                    return 1;
                }
                return 1;
            case FL_RELEASE:
                // The release of the press that opened the pop-up lands outside it: no choice.
                if (inside) {
                    vcl::PopupClient* client = client_;
                    client->PopupClick(x, y);  // may close and free the client and this window
                }
                return 1;
            case FL_KEYBOARD:
                if (Fl::event_key() == FL_Escape) {
                    Dismiss();
                } else if (const unsigned short key = VirtualKey(Fl::event_key())) {
                    client_->PopupKey(key);
                }
                return 1;
            default: return Fl_Menu_Window::handle(event);
        }
    }

    void Detach() { client_ = nullptr; }
    bool Grabs() const { return grab_; }

private:
    void Dismiss() {
        vcl::PopupClient* client = client_;
        client->PopupDismissed();  // the client closes the pop-up (and may be gone afterwards)
    }

    vcl::PopupClient* client_;
    bool grab_;
};

class MenuPeer final : public vcl::PopupPeer {
public:
    explicit MenuPeer(PopupWindow* window) : window_(window) {}
    ~MenuPeer() override {
        window_->Detach();
        if (window_->Grabs() && Fl::grab() == window_) Fl::grab(nullptr);
        window_->hide();
        Fl::delete_widget(window_);
    }
    void Invalidate() override { window_->redraw(); }

private:
    PopupWindow* window_;
};

// The text of a tooltip, in the skin's colours.
class TooltipClient final : public vcl::PopupClient {
public:
    explicit TooltipClient(std::string text) : text_(std::move(text)) {
        font_.Name = "Segoe UI";
        font_.Height = -12;
        font_.Color = TColor(0xF5EEE8);
    }
    TSize PopupSize() override {
        TSize size;
        size.cx = vcl::Metrics().Width(font_, text_) + 14;
        size.cy = vcl::Metrics().Line(font_, text_).height + 8;
        return size;
    }
    void PaintPopup(TCanvas& canvas) override {
        const TSize size = PopupSize();
        canvas.Brush->Color = TColor(0x3F1F0B);
        canvas.FillRect(TRect(0, 0, size.cx, size.cy));
        canvas.Brush->Color = TColor(0xB36D2F);
        canvas.FrameRect(TRect(0, 0, size.cx, size.cy));
        canvas.Font->Assign(font_);
        canvas.Brush->Style = bsClear;
        canvas.TextOut(7, 4, text_);
    }
    void PopupMouseMove(int, int) override {}
    void PopupClick(int, int) override {}
    void PopupKey(unsigned short) override {}
    void PopupDismissed() override {}

private:
    std::string text_;
    Graphics::TFont font_;
};

class TooltipPeer final : public vcl::PopupPeer {
public:
    TooltipPeer(std::string text, int x, int y) : client_(std::move(text)) {
        const TSize size = client_.PopupSize();
        FitOnScreen(x, y, size.cx, size.cy);
        window_ = new PopupWindow(&client_, x, y, size.cx, size.cy, false);
        window_->set_tooltip_window();
        window_->show();
    }
    ~TooltipPeer() override {
        window_->Detach();
        window_->hide();
        Fl::delete_widget(window_);
    }
    void Invalidate() override { window_->redraw(); }

private:
    TooltipClient client_;
    PopupWindow* window_;
};

}  // namespace

std::unique_ptr<vcl::PopupPeer> ShowPopupWindow(vcl::PopupClient& client, int screenX, int screenY, bool grab) {
    const TSize size = client.PopupSize();
    const int w = std::max(1, size.cx), h = std::max(1, size.cy);
    int x = screenX, y = screenY;
    FitOnScreen(x, y, w, h);
    auto* window = new PopupWindow(&client, x, y, w, h, grab);
    window->show();
    if (grab) Fl::grab(window);
    return std::make_unique<MenuPeer>(window);
}

std::unique_ptr<vcl::PopupPeer> ShowTooltip(const std::string& text, int screenX, int screenY) {
    return std::make_unique<TooltipPeer>(text, screenX, screenY);
}

}  // namespace vcl::fltk
