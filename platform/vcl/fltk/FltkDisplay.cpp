// The FLTK display backend: each shown form is an Fl_Double_Window whose whole client area is
// painted from the form's control tree (the same PaintControl code the headless core runs), and
// whose mouse and keyboard events go back to the form as class-library messages. FLTK runs on the
// main thread only; the class library's loop drives it through its display hook (Fl::check,
// Fl::wait; Fl::awake from other threads ends a wait).
//
// Fonts: the names the forms use map to free fonts (Segoe UI, Tahoma, MS Sans Serif, Verdana →
// DejaVu Sans; Arial → Liberation Sans; ...), which cover Latin, Greek, Cyrillic and Arabic. East
// Asian characters fall back to Noto Sans CJK, as the platform's font linking does: a line is
// drawn in runs, the East Asian runs in the CJK face (KR for a text with Hangul, JP for one with
// kana, else the face of the user's language: JP, KR, TC for Taiwan and Hong Kong, SC), the rest
// in the font's own face, all on one baseline. A line is as high as the tallest face it uses.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Display.h"
#include "platform/vcl/DoubleClick.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/TextLayout.h"
#include "platform/vcl/fltk/ArabicText.h"
#include "platform/vcl/fltk/FltkPaint.h"
#include "platform/vcl/fltk/X11Hints.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_types.h"

// FLTK after the project's headers: fl_draw.H brings in the X11 headers, whose macros
// (CurrentTime, None, Bool) would break the class library's declarations.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace vcl::fltk {

namespace {

// ---- fonts ----

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string BaseFamily(const Graphics::TFont& font) {
    const std::string name = Lower(font.Name().str());
    if (name == "arial" || name == "helvetica" || name == "arial narrow") return "Liberation Sans";
    if (name == "times new roman" || name == "times") return "Liberation Serif";
    if (name == "courier new" || name == "courier" || name == "consolas" || name == "lucida console")
        return "DejaVu Sans Mono";
    return "DejaVu Sans";  // Segoe UI, Tahoma, MS Sans Serif, Verdana, Calibri and the rest
}

bool IsHangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// Characters drawn in the East Asian face.
bool NeedsCjkFace(char32_t c) { return vcl::IsWideCodePoint(c) || IsHangul(c); }

// The face for Han characters when the text itself does not tell (no kana, no Hangul): the one
// of the user's language, as the platform's font fallback chooses it.
const char* HanFamilyOfUser() {
    static const char* const family = [] {
        const LANGID id = GetUserDefaultLangID();
        switch (id & 0xFF) {
            case 0x11: return "Noto Sans CJK JP";
            case 0x12: return "Noto Sans CJK KR";
            case 0x04:
                return id == 0x0404 || id == 0x7C04 ? "Noto Sans CJK TC"
                       : id == 0x0C04 || id == 0x1404 ? "Noto Sans CJK HK"
                                                      : "Noto Sans CJK SC";
            default: return "Noto Sans CJK SC";
        }
    }();
    return family;
}

std::string CjkFamily(const std::string& text) {
    bool hangul = false, kana = false;
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = vcl::NextCodePoint(text, i);
        if (IsHangul(c)) hangul = true;
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F)) kana = true;
    }
    return hangul ? "Noto Sans CJK KR" : kana ? "Noto Sans CJK JP" : HanFamilyOfUser();
}

// A piece of a line drawn in one face.
struct Run {
    std::string text;
    bool cjk;
};

// Splits a line (in visual order) into runs of one face. Blanks and combining marks belong to
// the run they follow.
std::vector<Run> SplitRuns(const std::string& text) {
    std::vector<Run> runs;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const char32_t c = vcl::NextCodePoint(text, i);
        const bool neutral = c == ' ' || c == '\t' || (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200D) ||
                             (c >= 0xFE00 && c <= 0xFE0F);
        const bool cjk = NeedsCjkFace(c);
        if (runs.empty() || (!neutral && runs.back().cjk != cjk))
            runs.push_back({std::string(), neutral ? false : cjk});
        runs.back().text.append(text, start, i - start);
    }
    return runs;
}

class Fonts {
public:
    // Selects a family of the font as the current FLTK font.
    void Select(const Graphics::TFont& font, const std::string& family) {
        const bool bold = font.Style().Contains(Graphics::fsBold);
        const bool italic = font.Style().Contains(Graphics::fsItalic);
        const std::string name = std::string(1, bold ? (italic ? 'P' : 'B') : (italic ? 'I' : ' ')) + family;
        auto it = faces_.find(name);
        if (it == faces_.end()) {
            const Fl_Font index = static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(names_.size()));
            names_.push_back(std::make_unique<std::string>(name));
            Fl::set_font(index, names_.back()->c_str());
            it = faces_.emplace(name, index).first;
        }
        fl_font(it->second, std::max(1, font.PixelSize()));
    }

private:
    std::map<std::string, Fl_Font> faces_;
    std::vector<std::unique_ptr<std::string>> names_;  // FLTK keeps the pointers
};

Fonts& TheFonts() {
    static Fonts fonts;
    return fonts;
}

// The box of a text: the font's own face always (its blanks, its digits), the CJK face when the
// text has East Asian characters; the tallest ascent over the deepest descent.
vcl::TextMetrics::LineBox BoxOf(const Graphics::TFont& font, const std::string& text) {
    TheFonts().Select(font, BaseFamily(font));
    int ascent = fl_height() - fl_descent(), descent = fl_descent();
    size_t i = 0;
    while (i < text.size()) {
        if (!NeedsCjkFace(vcl::NextCodePoint(text, i))) continue;
        TheFonts().Select(font, CjkFamily(text));
        ascent = std::max(ascent, fl_height() - fl_descent());
        descent = std::max(descent, fl_descent());
        break;
    }
    vcl::TextMetrics::LineBox box;
    box.height = ascent + descent;
    box.ascent = ascent;
    return box;
}

// Width of each run of a line (visual order) and of the whole.
double RunsWidth(const Graphics::TFont& font, const std::vector<Run>& runs, const std::string& cjkFamily,
                 std::vector<double>* widths = nullptr) {
    const std::string base = BaseFamily(font);
    double sum = 0;
    for (const Run& run : runs) {
        TheFonts().Select(font, run.cjk ? cjkFamily : base);
        const double w = fl_width(run.text.c_str(), static_cast<int>(run.text.size()));
        if (widths != nullptr) widths->push_back(w);
        sum += w;
    }
    return sum;
}

class FltkMetrics final : public vcl::TextMetrics {
public:
    int Width(const Graphics::TFont& font, const std::string& line) override {
        const std::string text = VisualText(line);
        return static_cast<int>(std::ceil(RunsWidth(font, SplitRuns(text), CjkFamily(text))));
    }
    int LineHeight(const Graphics::TFont& font) override {
        TheFonts().Select(font, BaseFamily(font));
        return fl_height();
    }
    LineBox Line(const Graphics::TFont& font, const std::string& text) override { return BoxOf(font, text); }
};

Fl_Color FlColor(Graphics::TColor color) {
    const Graphics::TColor c = Graphics::ColorToRGB(color);
    return fl_rgb_color(static_cast<uchar>(Graphics::GetRValue(c)), static_cast<uchar>(Graphics::GetGValue(c)),
                        static_cast<uchar>(Graphics::GetBValue(c)));
}

// ---- painting on a window ----

class WindowDevice final : public Graphics::detail::PaintDevice {
public:
    void FillRect(const TRect& r, Graphics::TColor color) override {
        if (r.IsEmpty()) return;
        fl_color(FlColor(color));
        fl_rectf(r.Left, r.Top, r.Width(), r.Height());
    }

    void Line(int x1, int y1, int x2, int y2, Graphics::TColor color, int width) override {
        fl_color(FlColor(color));
        fl_line_style(FL_SOLID | FL_CAP_ROUND, width);
        fl_line(x1, y1, x2, y2);
        fl_line_style(0);
    }

    // The line's runs one after the other on one baseline, `ascent` of the line's box below y.
    void Text(int x, int y, const std::string& line, const Graphics::TFont& font) override {
        const std::string text = VisualText(line);
        const std::vector<Run> runs = SplitRuns(text);
        const std::string cjk = CjkFamily(text);
        std::vector<double> widths;
        const double total = RunsWidth(font, runs, cjk, &widths);
        const int baseline = y + BoxOf(font, text).ascent;
        const std::string base = BaseFamily(font);
        fl_color(FlColor(font.Color));
        double pen = x;
        for (size_t i = 0; i < runs.size(); ++i) {
            TheFonts().Select(font, runs[i].cjk ? cjk : base);
            fl_draw(runs[i].text.c_str(), static_cast<int>(runs[i].text.size()), static_cast<int>(std::lround(pen)),
                    baseline);
            pen += widths[i];
        }
        if (font.Style().Contains(Graphics::fsUnderline))
            fl_line(x, baseline + 1, x + static_cast<int>(total), baseline + 1);
    }

    void Draw(int x, int y, const Graphics::TBitmap& bitmap, const TRect& part, bool transparent) override {
        if (part.Width() <= 0 || part.Height() <= 0) return;
        // Only what the window's clip lets through is converted: a repaint of the whole form redraws a
        // large backdrop many times a second, and the pixels outside the clip would be dropped anyway.
        int cx = 0, cy = 0, w = 0, h = 0;
        fl_clip_box(x, y, part.Width(), part.Height(), cx, cy, w, h);
        if (w <= 0 || h <= 0) return;
        const int left = part.Left + (cx - x), top = part.Top + (cy - y);
        const uint32_t key = static_cast<uint32_t>(Graphics::ColorToRGB(bitmap.TransparentColor()));
        const uint32_t keyRgb = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
        const std::vector<uint32_t>& pixels = bitmap.Pixels();
        const int bw = bitmap.GetWidth(), bh = bitmap.GetHeight();
        // One buffer serves every picture the painting thread draws: no allocation per repaint.
        thread_local std::vector<uchar> rgba;
        rgba.assign(static_cast<size_t>(w) * h * 4, 0);  // pixels outside the picture stay clear
        const int from = std::max(left, 0), to = std::min(left + w, bw);
        for (int yy = 0; yy < h && from < to; ++yy) {
            const int sy = top + yy;
            if (sy < 0 || sy >= bh) continue;
            const uint32_t* in = pixels.data() + static_cast<size_t>(sy) * bw + from;
            uchar* out = rgba.data() + (static_cast<size_t>(yy) * w + (from - left)) * 4;
            for (int n = to - from; n > 0; --n, ++in, out += 4) {
                const uint32_t p = *in;
                out[0] = static_cast<uchar>(p >> 16);
                out[1] = static_cast<uchar>(p >> 8);
                out[2] = static_cast<uchar>(p);
                out[3] = transparent && (p & 0xFFFFFF) == keyRgb ? 0 : static_cast<uchar>(p >> 24);
            }
        }
        Fl_RGB_Image image(rgba.data(), w, h, 4);
        image.draw(cx, cy);
    }

    void PushClip(const TRect& r) override { fl_push_clip(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height())); }
    void PopClip() override { fl_pop_clip(); }
};

Fl_Cursor FlCursor(TCursor cursor) {
    switch (cursor) {
        case crHandPoint: return FL_CURSOR_HAND;
        case crIBeam: return FL_CURSOR_INSERT;
        case crHourGlass: return FL_CURSOR_WAIT;
        case crCross: return FL_CURSOR_CROSS;
        case crSizeAll: return FL_CURSOR_MOVE;
        case crHelp: return FL_CURSOR_HELP;
        case crNone: return FL_CURSOR_NONE;
        default: return FL_CURSOR_DEFAULT;
    }
}

TShiftState ShiftState() {
    const int state = Fl::event_state();
    TShiftState shift = 0;
    if (state & FL_SHIFT) shift |= ssShift;
    if (state & FL_ALT) shift |= ssAlt;
    if (state & FL_CTRL) shift |= ssCtrl;
    if (state & FL_BUTTON1) shift |= ssLeft;
    if (state & FL_BUTTON3) shift |= ssRight;
    return shift;
}

// The double-click rule over all of the program's windows: a press on one window and a press on
// another are never one double click.
vcl::DoubleClickRule& Clicks() {
    static vcl::DoubleClickRule rule;
    return rule;
}

// ---- a form's window ----

class FormWindow final : public Fl_Double_Window {
public:
    explicit FormWindow(Forms::TCustomForm& form)
        : Fl_Double_Window(form.ClientWidth, form.ClientHeight), form_(form) {
        end();
        callback(
            [](Fl_Widget*, void* data) {
                // FLTK closes a window on Escape; a form closes only by its close box or Alt+F4.
                if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
                // A form a modal run disables does not close: its dialog comes forward.
                auto* form = static_cast<Forms::TCustomForm*>(data);
                if (!Forms::TakesInput(form)) {
                    Forms::BringModalRunForward();
                    return;
                }
                form->Close();
            },
            &form);
    }

    void draw() override {
        WindowDevice device;
        Controls::PaintTree(&form_, device, 0, 0);
    }

    int handle(int event) override {
        const int x = Fl::event_x(), y = Fl::event_y();
        switch (event) {
            case FL_ENTER:
            case FL_MOVE:
            case FL_DRAG:
                form_.MouseMoveAt(x, y, ShiftState());
                cursor(FlCursor(form_.CursorAt(x, y)));
                return 1;
            case FL_LEAVE:
                form_.MouseLeftWindow();
                cursor(FL_CURSOR_DEFAULT);
                return 1;
            case FL_HIDE:
                // A hidden, iconified or withdrawn window is no longer under the mouse (FLTK sends
                // no leave for it): what the mouse lit goes dark, as when it moves away.
                if (!detached_) form_.MouseLeftWindow();
                break;
            case FL_PUSH: {
                const TMouseButton button = Fl::event_button() == FL_RIGHT_MOUSE ? mbRight : mbLeft;
                // Timed by the X server's clock of the press itself, so that a loaded machine that
                // handles two presses late still tells a double click from two clicks.
                const bool second = Clicks().Press(form_.MouseWindowAt(x, y), button, Fl::event_x_root(),
                                                   Fl::event_y_root(), static_cast<uint32_t>(XInputTime()));
                // A click on a form a modal run disables acts on nothing there; the dialog comes
                // forward (MouseDownAt), after the window manager has done with the click.
                if (!Forms::TakesInput(&form_)) {
                    vcl::PostToMainThread([] { Forms::BringModalRunForward(); });
                    return 1;
                }
                form_.MouseDownAt(button, x, y, ShiftState() | (second ? ssDouble : 0));
                return 1;
            }
            case FL_RELEASE:
                // The click may end the program or free the form: nothing of this window after it.
                form_.MouseUpAt(Fl::event_button() == FL_RIGHT_MOUSE ? mbRight : mbLeft, x, y, ShiftState());
                return 1;
            case FL_FOCUS:
                // Focus given to a disabled form (a click, the window manager's cycling) goes on
                // to the modal dialog.
                if (!Forms::TakesInput(&form_)) vcl::PostToMainThread([] { Forms::BringModalRunForward(); });
                form_.Activated();
                return 1;
            case FL_UNFOCUS:
                form_.Deactivated();
                return 1;
            case FL_KEYBOARD:
            case FL_SHORTCUT: {
                if ((Fl::event_state() & FL_ALT) && Fl::event_key() == FL_F + 4) {
                    if (Forms::TakesInput(&form_)) form_.Close();
                    return 1;
                }
                // The key, then the character it types, to the form's focused control.
                const unsigned short key = VirtualKey(Fl::event_key());
                const std::string typed(Fl::event_text(), static_cast<size_t>(std::max(0, Fl::event_length())));
                if (key != 0) form_.KeyDownAt(key, ShiftState());
                if (typed.size() == 1 && (static_cast<unsigned char>(typed[0]) >= 0x20 || typed[0] == '\r' ||
                                          typed[0] == '\b' || typed[0] == 0x1B))
                    form_.KeyPressAt(typed[0]);
                return 1;
            }
            case FL_KEYUP:
                if (const unsigned short key = VirtualKey(Fl::event_key())) form_.KeyUpAt(key, ShiftState());
                return 1;
            case FL_MOUSEWHEEL:
                if (Fl::event_dy() != 0) form_.MouseWheelAt(x, y, -Fl::event_dy() * 120);
                return 1;
            default:
                break;
        }
        return Fl_Double_Window::handle(event);
    }

    void resize(int x, int y, int w, int h) override {
        Fl_Double_Window::resize(x, y, w, h);
        if (!updating_) form_.ClientMovedTo(x, y);
    }

    // Moves and sizes the window without reporting back to the form.
    void Place(int x, int y, int w, int h) {
        updating_ = true;
        resize(x, y, w, h);
        updating_ = false;
    }

    // The form is going: the window reports nothing to it any more.
    void Detach() { detached_ = true; }

private:
    Forms::TCustomForm& form_;
    bool updating_ = false;
    bool detached_ = false;
};

class Peer final : public vcl::FormPeer {
public:
    explicit Peer(Forms::TCustomForm& form) : form_(form), window_(new FormWindow(form)) { Update(); }
    ~Peer() override {
        window_->Detach();
        window_->hide();
        delete window_;
    }

    void Show() override {
        Update();
        window_->show();
        ApplyHints();
        window_->redraw();
    }
    void Hide() override { window_->hide(); }
    void Update() override {
        caption_ = form_.Caption().str();
        window_->label(caption_.c_str());
        const TPoint origin = form_.ClientToScreen(TPoint(0, 0));
        window_->Place(origin.X, origin.Y, std::max(1, form_.ClientWidth()), std::max(1, form_.ClientHeight()));
        const bool sizeable = form_.BorderStyle == Forms::bsSizeable || form_.BorderStyle == Forms::bsSizeToolWin;
        if (sizeable)
            window_->size_range(1, 1);
        else
            window_->size_range(form_.ClientWidth, form_.ClientHeight, form_.ClientWidth, form_.ClientHeight);
        window_->border(form_.BorderStyle != Forms::bsNone);
        if (window_->shown()) ApplyHints();
        window_->redraw();
    }
    void Invalidate() override { window_->redraw(); }
    void Activate() override {
        if (!window_->shown()) window_->show();
        XActivate(window_);
    }
    void Minimize() override { window_->iconize(); }
    void Restore() override {
        window_->show();
        XActivate(window_);
    }
    void SetShape(const Graphics::TBitmap* mask) override {
        if (mask == nullptr || mask->Empty()) {
            window_->shape(nullptr);
            return;
        }
        // The mask's alpha, as an RGBA picture: FLTK cuts the window to its opaque pixels.
        const int w = mask->Width, h = mask->Height;
        std::vector<uchar> rgba(static_cast<size_t>(w) * h * 4, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = static_cast<uchar>(mask->PixelArgb(x, y) >> 24);
        Fl_RGB_Image image(rgba.data(), w, h, 4);
        window_->shape(&image);
    }
    void ShowHint(const std::string& text, int screenX, int screenY) override {
        hint_ = ShowTooltip(text, screenX, screenY);
    }
    void HideHint() override { hint_.reset(); }
    void Withdraw() override { window_->hide(); }
    Fl_Window* Window() const { return window_; }
    void SetModalOwner(vcl::FormPeer* owner) override {
        auto* peer = dynamic_cast<Peer*>(owner);
        owner_ = peer != nullptr ? peer->window_ : nullptr;
        if (window_->shown()) XSetModalFor(window_, owner_);
    }

private:
    void ApplyHints() {
        XSetTitle(window_, caption_);
        if (form_.BorderStyle == Forms::bsDialog) XSetDialogFrame(window_);
        XSetStayOnTop(window_, form_.FormStyle == Forms::fsStayOnTop);
        if (owner_ != nullptr) XSetModalFor(window_, owner_);
    }

    Forms::TCustomForm& form_;
    FormWindow* window_;
    Fl_Window* owner_ = nullptr;  // the window a modal run keeps this one above
    std::string caption_;
    std::unique_ptr<vcl::PopupPeer> hint_;
};

// ---- message boxes ----

// The text of a message box, drawn line by line as a label draws its caption.
class MessageText final : public Fl_Widget {
public:
    MessageText(int x, int y, int w, int h, const std::string& text, const Graphics::TFont& font)
        : Fl_Widget(x, y, w, h), text_(text) {
        font_.Assign(font);
    }

    void draw() override {
        fl_push_clip(x(), y(), w(), h());
        WindowDevice device;
        vcl::TextMetrics& metrics = vcl::Metrics();
        const vcl::TextMetrics::LineBox box = metrics.Line(font_, text_);
        int top = y();
        for (const std::string& line : vcl::BreakLines(font_, text_, w(), true)) {
            device.Text(x(), top + box.ascent - metrics.Line(font_, line).ascent, line, font_);
            top += box.height;
        }
        fl_pop_clip();
    }

private:
    std::string text_;
    Graphics::TFont font_;
};

int ShowMessageBox(const char* text, const char* caption, UINT type) {
    struct Choice {
        const char* label;
        int result;
    };
    static const Choice kOk[] = {{"OK", IDOK}};
    static const Choice kOkCancel[] = {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    static const Choice kAbortRetryIgnore[] = {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
    static const Choice kYesNoCancel[] = {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
    static const Choice kYesNo[] = {{"&Yes", IDYES}, {"&No", IDNO}};
    static const Choice kRetryCancel[] = {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    struct Choices {
        const Choice* items;
        size_t count;
        size_t size() const { return count; }
        const Choice& operator[](size_t i) const { return items[i]; }
    };
    auto of = [](const auto& table) { return Choices{table, std::size(table)}; };
    Choices choices = of(kOk);
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: choices = of(kOkCancel); break;
        case MB_ABORTRETRYIGNORE: choices = of(kAbortRetryIgnore); break;
        case MB_YESNOCANCEL: choices = of(kYesNoCancel); break;
        case MB_YESNO: choices = of(kYesNo); break;
        case MB_RETRYCANCEL: choices = of(kRetryCancel); break;
        default: break;
    }
    const int cancel = choices.size() == 1 ? choices[0].result : IDCANCEL;
    const int buttons = static_cast<int>(choices.size());
    // The message is laid out by the class library's wrap routine, in its fonts: wider for a
    // long text, as high as its lines.
    Graphics::TFont font;
    font.Name = "Segoe UI";
    font.Height = -12;
    const int oneLine = vcl::Metrics().Width(font, text);
    const int width = std::max({320, buttons * 90 + 20, std::min(480, oneLine + 24)});
    const int textHeight = vcl::TextExtent(font, text, width - 24, true).cy;
    const int height = std::max(70, textHeight);
    Fl_Double_Window box(width, height + 60, caption);
    MessageText message(12, 10, width - 24, height, text, font);
    int answer = 0;
    std::vector<std::unique_ptr<Fl_Button>> widgets;
    for (int i = 0; i < buttons; ++i) {
        auto button =
            std::make_unique<Fl_Button>(width - (buttons - i) * 90 - 6, height + 22, 82, 26, choices[i].label);
        button->callback(
            [](Fl_Widget* w, void* data) { *static_cast<int*>(data) = static_cast<int>(w->argument()); }, &answer);
        button->argument(choices[i].result);
        widgets.push_back(std::move(button));
    }
    box.end();
    box.set_modal();
    box.callback([](Fl_Widget*, void* data) { *static_cast<int*>(data) = -1; }, &answer);
    box.position((Fl::w() - box.w()) / 2, (Fl::h() - box.h()) / 2);
    box.show();
    XSetTitle(&box, caption);
    // Modal to the program's forms, above the main window, and brought forward with it.
    Fl_Window* owner = nullptr;
    if (Forms::Application != nullptr && Forms::Application->GetMainForm() != nullptr) {
        if (auto* peer = dynamic_cast<Peer*>(Forms::Application->GetMainForm()->Peer())) owner = peer->Window();
    }
    XSetModalFor(&box, owner);
    Forms::TModalRun run(nullptr, [&box] { XActivate(&box); });
    // The class library's loop keeps serving the queue and the timers while the box is up.
    while (answer == 0 && box.shown() && !run.Cancelled()) Forms::Application->HandleMessage();
    box.hide();
    return answer == -1 || answer == 0 ? cancel : answer;
}

// ---- the display ----

class FltkDisplay final : public vcl::Display, public vcl::DisplayHook {
public:
    std::unique_ptr<vcl::FormPeer> CreatePeer(Forms::TCustomForm& form) override {
        return std::make_unique<Peer>(form);
    }
    Types::TSize ScreenSize() override {
        int x, y, w, h;
        Fl::screen_xywh(x, y, w, h, 0);
        Types::TSize size;
        size.cx = w;
        size.cy = h;
        return size;
    }
    bool PumpEvents() override {
        const bool pending = Fl::ready() != 0;
        Fl::check();
        return pending;
    }
    void WaitEvents(double seconds) override { Fl::wait(seconds); }
    std::unique_ptr<vcl::PopupPeer> ShowPopup(vcl::PopupClient& client, int screenX, int screenY, bool grab) override {
        return ShowPopupWindow(client, screenX, screenY, grab);
    }
    bool TrayAvailable() override { return TrayManagerPresent(); }
    std::unique_ptr<vcl::TrayPeer> CreateTrayIcon(vcl::TrayClient& client) override { return DockTrayIcon(client); }
    void Wake() override { Fl::awake(static_cast<void*>(nullptr)); }
};

}  // namespace

std::unique_ptr<Graphics::detail::PaintDevice> MakeWindowDevice() { return std::make_unique<WindowDevice>(); }

void PressElsewhere() { Clicks().Forget(); }

// Text into a bitmap in the display's fonts: drawn white on black in an offscreen picture, read
// back as coverage, and blended in the font's colour.
bool RenderTextOnBitmap(Graphics::TBitmap& bitmap, int x, int y, const std::string& text, const Graphics::TFont& font,
                        const TRect& clip) {
    vcl::TextMetrics& metrics = vcl::Metrics();
    const int w = metrics.Width(font, text) + 4, h = metrics.Line(font, text).height + 2;
    if (w <= 4 || h <= 2) return true;
    Fl_Offscreen offscreen = fl_create_offscreen(w, h);
    if (!offscreen) return false;
    fl_begin_offscreen(offscreen);
    fl_color(FL_BLACK);
    fl_rectf(0, 0, w, h);
    Graphics::TFont white;
    white.Assign(font);
    white.Color = Graphics::clWhite;
    WindowDevice device;
    device.Text(0, 0, text, white);
    uchar* rgb = fl_read_image(nullptr, 0, 0, w, h);
    fl_end_offscreen();
    fl_delete_offscreen(offscreen);
    if (rgb == nullptr) return false;
    const Graphics::TColor c = Graphics::ColorToRGB(font.Color);
    const uint32_t r = static_cast<uint32_t>(Graphics::GetRValue(c)), g = static_cast<uint32_t>(Graphics::GetGValue(c)),
                   b = static_cast<uint32_t>(Graphics::GetBValue(c));
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const int px = x + xx, py = y + yy;
            if (!clip.Contains(px, py)) continue;
            const uchar* p = rgb + (static_cast<size_t>(yy) * w + xx) * 3;
            const uint32_t cover = std::max({p[0], p[1], p[2]});
            if (cover == 0) continue;
            const uint32_t below = bitmap.PixelArgb(px, py);
            auto mix = [&](uint32_t fore, int shift) {
                return ((fore * cover + ((below >> shift) & 0xFF) * (255 - cover) + 127) / 255) << shift;
            };
            bitmap.SetPixelArgb(px, py, (std::max(below >> 24, cover) << 24) | mix(r, 16) | mix(g, 8) | mix(b, 0));
        }
    delete[] rgb;
    return true;
}

unsigned short VirtualKey(int key) {
    if (key >= 'a' && key <= 'z') return static_cast<unsigned short>(key - 'a' + 'A');
    if ((key >= '0' && key <= '9') || key == ' ') return static_cast<unsigned short>(key);
    if (key > FL_F && key <= FL_F_Last) return static_cast<unsigned short>(VK_F1 + key - FL_F - 1);
    switch (key) {
        case FL_BackSpace: return VK_BACK;
        case FL_Tab: return VK_TAB;
        case FL_Enter:
        case FL_KP_Enter: return VK_RETURN;
        case FL_Escape: return VK_ESCAPE;
        case FL_Page_Up: return VK_PRIOR;
        case FL_Page_Down: return VK_NEXT;
        case FL_End: return VK_END;
        case FL_Home: return VK_HOME;
        case FL_Left: return VK_LEFT;
        case FL_Up: return VK_UP;
        case FL_Right: return VK_RIGHT;
        case FL_Down: return VK_DOWN;
        case FL_Delete: return VK_DELETE;
        case FL_Shift_L:
        case FL_Shift_R: return VK_SHIFT;
        case FL_Control_L:
        case FL_Control_R: return VK_CONTROL;
        case FL_Alt_L:
        case FL_Alt_R: return VK_MENU;
        default: return 0;
    }
}

}  // namespace vcl::fltk

namespace vcl {

Display* OpenFltkDisplay() {
    if (!vcl::fltk::XDisplayOpens()) return nullptr;
    fl_open_display();
    Fl::visual(FL_RGB | FL_DOUBLE);
    Fl::lock();  // makes Fl::awake from other threads wake the main thread's waits
    // Never destroyed: a worker thread that ends as the program ends (a test thread whose last
    // act is to wake the main thread) may still call the display's hook after main has returned.
    static auto* const display = new vcl::fltk::FltkDisplay;
    static auto* const metrics = new vcl::fltk::FltkMetrics;
    vcl::SetMetrics(metrics);
    vcl::SetBitmapTextRenderer(&vcl::fltk::RenderTextOnBitmap);
    vcl::SetDisplayHook(display);
    // The box is FLTK's, so it is shown on the main thread; another thread's call waits for it.
    win32::display::SetMessageBoxHandler([](HWND, const char* text, const char* caption, UINT type) {
        int answer = IDOK;
        const std::string t = text, c = caption;
        vcl::SendToMainThread([&] { answer = vcl::fltk::ShowMessageBox(t.c_str(), c.c_str(), type); });
        return answer;
    });
    return display;
}

}  // namespace vcl

// Under the leak checker of a sanitizer build: the font and X libraries keep caches to the end
// of the process (fontconfig patterns, Xft fonts); those are theirs, not the program's.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libXft.so\nleak:libX11.so\nleak:libfltk.so\n";
}
