// TNComboBox: the drive combo's skin: its state table, the closed box and the drop-down items.
#include "toolbox/NComboBox.h"

#include <cstring>
#include <vector>

namespace {

// Colours of the skin; kPlainFrames holds one fill colour for each frame index and is used when
// the strip picture is empty.
constexpr TColor kTextLight = 0xFFFFFF;
constexpr TColor kTextDark = 0x000000;
constexpr TColor kBorderLit = 0x3A90C8;
constexpr TColor kBorderNone = 0x000000;
constexpr TColor kItemBackground = 0xF0F0F0;
constexpr int kFrames = 3;
constexpr TColor kPlainFrames[kFrames] = {0x3A1E0E, 0xF5D27A, 0x6A3A1A};
// The item texts are drawn from a buffer of 128 bytes: 127 characters and the terminator.
constexpr int kItemTextBuffer = 128;

// These are the messages that lead to a repaint. A listed message with no case of its own in
// ComboStateFor paints frame 0.
constexpr unsigned kSkinMessages[] = {WM_SETFOCUS,   WM_KILLFOCUS, WM_PAINT,      WM_ERASEBKGND,   WM_NCPAINT,
                                      0xF0,          WM_KEYDOWN,   WM_KEYUP,      WM_MOUSEMOVE,    WM_LBUTTONDOWN,
                                      WM_LBUTTONUP,  WM_LBUTTONDBLCLK, kComboMouseEnter, kComboMouseLeave};

}  // namespace

// This is a linear search over the short message list.
bool ComboSkinHandles(unsigned message) {
    for (const unsigned m : kSkinMessages)
        if (m == message) return true;
    return false;
}

// Example: the mouse enters, giving hover and frame 1 with the border. A button press sets pressed
// and gives frame 2. WM_PAINT while pressed keeps frame 2. Leaving clears hover and pressed and
// gives frame 0. WM_MOUSEMOVE sets hover but paints nothing.
ComboPaint ComboStateFor(unsigned message, ComboFlags& flags) {
    const auto paint = [](int state, bool border = false) { return ComboPaint{true, state, border}; };
    switch (message) {
        case WM_SETFOCUS:
            flags.focused = true;
            return paint(1);
        case WM_KILLFOCUS:
            flags.focused = false;
            return paint(0);
        case WM_PAINT:
            if (flags.pressed) return paint(2);
            if (flags.hover) return paint(1, true);
            return paint(0);
        case WM_ERASEBKGND:
            return paint(0);
        case WM_NCPAINT:
            return paint(1);
        case WM_KEYDOWN:
            flags.pressed = true;
            return paint(1);
        case WM_KEYUP:
            flags.pressed = false;
            return paint(1);
        case WM_MOUSEMOVE:
            flags.hover = true;
            return ComboPaint{};
        case WM_LBUTTONDOWN:
            flags.pressed = true;
            return paint(2);
        case WM_LBUTTONUP:
            flags.pressed = false;
            return paint(1);
        case WM_LBUTTONDBLCLK:
            return paint(1);
        case kComboMouseEnter:
            flags.hover = true;
            return paint(1, true);
        case kComboMouseLeave:
            flags.hover = false;
            flags.pressed = false;
            return paint(0);
        default:
            // A message in the list without a case paints frame 0; any other message paints
            // nothing.
            return ComboSkinHandles(message) ? paint(0) : ComboPaint{};
    }
}

// The bitmaps are taken from the images' pictures and drawn transparently. savedProc is not set
// here, and ComboWndProc calls it only when it has been set.
TNComboBox::TNComboBox(TComboBox* aCombo, TImage* aLeftIcon, TImage* aStrip, TImage* aRightIcon)
    : leftIcon(aLeftIcon->Picture->Bitmap),
      strip(aStrip->Picture->Bitmap),
      rightIcon(aRightIcon->Picture->Bitmap),
      combo(aCombo) {
    leftIcon->Transparent = true;
    strip->Transparent = true;
    rightIcon->Transparent = true;
}

void TNComboBox::ComboWndProc(TMessage& message) {
    // Item drawing is done by the skin alone and never reaches the saved procedure.
    if (message.Msg == WM_DRAWITEM) {
        DrawComboItem(reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam));
        return;
    }
    // The saved procedure runs first, so the skin's paint lands on top of the combo's own drawing.
    if (savedProc) savedProc(message);
    if (message.Msg == WM_COMMAND) {
        // The notification code is in the high word of WParam. After a selection change the box is
        // repainted with frame 0 and no border so the new text shows; WM_COMMAND never reaches the
        // state table.
        if (((message.WParam >> 16) & 0xFFFF) == CBN_SELCHANGE) PaintCombo(0, false);
        return;
    }
    if (ComboSkinHandles(message.Msg)) UpdateComboState(static_cast<int>(message.Msg));
}

void TNComboBox::UpdateComboState(int message) {
    const ComboPaint paint = ComboStateFor(static_cast<unsigned>(message), flags);
    if (paint.paint) PaintCombo(paint.state, paint.border);
}

// Example: for a strip 90 pixels wide, width is 30, and index 2 copies source columns 60 to 90.
void TNComboBox::CopyFrame(int index, TBitmap* out, TBitmap* source, int height, int width) {
    out->SetSize(width, height);
    out->Canvas->CopyRect(TRect(0, 0, width, height), source->Canvas,
                          TRect(index * width, 0, (index + 1) * width, height));
}

void TNComboBox::StretchFrame(TCanvas* canvas, TBitmap* frame, int height, int width, int top, int left) {
    canvas->StretchDraw(TRect(left, top, left + width, top + height), frame);
}

// The counters and the last state and border are kept for LastState, LastBorder and PaintCount.
void TNComboBox::PaintCombo(int state, bool border) {
    ++paints_;
    lastState_ = state;
    lastBorder_ = border;
    const int w = combo->Width;
    const int h = combo->Height;

    TBitmap work;
    work.SetSize(w, h);
    const HDC source = work.Canvas->Handle;
    const HDC dc = GetDC(combo->Handle);

    // Any state other than 1 or 2 uses frame 0. The text is dark only on frame 1.
    const int frameIndex = state == 1 ? 1 : state == 2 ? 2 : 0;
    const TColor textColor = state == 1 ? kTextDark : kTextLight;
    if (!strip->Empty()) {
        TBitmap frame;
        // The frame width comes from integer division, so columns left over at the strip's right
        // end are never drawn.
        CopyFrame(frameIndex, &frame, strip, strip->Height, strip->Width / kFrames);
        StretchFrame(work.Canvas, &frame, h, w, 0, 0);
    } else {
        // Without the strip picture: plain frames in the skin's colours.
        work.Canvas->Brush->Color = kPlainFrames[frameIndex];
        work.Canvas->FillRect(TRect(0, 0, w, h));
    }
    // The finished frame is copied to the window's DC from GetDC, which is released at the end of
    // the method.
    BitBlt(dc, 0, 0, w, h, source, 0, 0, SRCCOPY);

    TCanvas* canvas = combo->Canvas;
    // The left icon sits at x 10 and the right one at w - 20, both centred vertically. The text
    // starts 20 pixels after the left icon's width, and its height is stored for DrawComboItem.
    canvas->Draw(10, (h - leftIcon->Height) / 2, leftIcon);
    canvas->Draw(w - 20, (h - rightIcon->Height) / 2, rightIcon);
    canvas->Brush->Style = bsClear;
    canvas->Font->Color = textColor;
    const AnsiString text = combo->Text;
    textHeight = canvas->TextHeight(text);
    canvas->TextOut(leftIcon->Width + 20, (h - textHeight) / 2, text);

    canvas->Pen->Style = psSolid;
    canvas->Pen->Width = 2;
    canvas->Pen->Color = border ? kBorderLit : kBorderNone;
    canvas->Brush->Style = bsClear;
    // A 2-pixel outline is drawn, blue only when the border is asked for and black otherwise.
    canvas->Rectangle(0, 0, w, h);
    ReleaseDC(combo->Handle, dc);
}

void TNComboBox::DrawComboItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr) return;
    const RECT& r = item->rcItem;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // An item with an empty rectangle draws nothing.
    if (w <= 0 || h <= 0) return;

    TBitmap face;
    face.SetSize(w, h);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    if (selected) {
        // A selected item is drawn on frame 1 of the strip, stretched over the item's rectangle.
        if (!strip->Empty()) {
            TBitmap frame;
            CopyFrame(1, &frame, strip, strip->Height, strip->Width / kFrames);
            StretchFrame(face.Canvas, &frame, h, w, 0, 0);
        }
        BitBlt(item->hDC, r.left, r.top, w, h, face.Canvas->Handle, 0, 0, SRCCOPY);
        if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(item->hDC, &r);
    } else {
        // An unselected item is drawn on the light item background.
        face.Canvas->Brush->Color = kItemBackground;
        face.Canvas->FillRect(TRect(0, 0, w, h));
        BitBlt(item->hDC, r.left, r.top, w, h, face.Canvas->Handle, 0, 0, SRCCOPY);
    }

    // The item's text, at most 127 characters: its length is asked first, so that a longer
    // item is read whole and then cut, never copied past the end of the buffer.
    const LRESULT length = SendMessageA(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0);
    // A length of zero or below draws no text and leaves only the background.
    if (length <= 0) return;
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text.data()));
    // Example: a 200-character item is read into 201 bytes and cut at index 127, so 127 characters
    // are drawn.
    if (length >= kItemTextBuffer) text[kItemTextBuffer - 1] = '\0';
    SetBkMode(item->hDC, TRANSPARENT);
    // The selected item lies on the light hover frame: dark letters, as the closed box under
    // the mouse has (the list's own highlight text is white).
    if (selected) SetTextColor(item->hDC, kTextDark);
    // The vertical centring uses textHeight from the last PaintCombo, which is 0 until the closed
    // box has been painted once.
    TextOutA(item->hDC, leftIcon->Width + r.left + 10, r.top + (h - textHeight) / 2, text.data(),
             static_cast<int>(std::strlen(text.data())));
}
