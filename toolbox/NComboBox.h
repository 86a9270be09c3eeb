// TNComboBox: the skin of the drive combo box. It takes over the combo's window procedure and
// paints the closed box from a strip of three frames (0 normal, 1 hover or focus, 2 pressed)
// with an icon on each side and the current text; the drop-down items are drawn on a light
// background, the selected one on the hover frame.
#pragma once

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/win32.h"

// What one message does to the closed box: the frame to paint (or none) with or without the
// blue border, and the flags afterwards.
struct ComboPaint {
    bool paint = false;
    int state = 0;
    bool border = false;
};

struct ComboFlags {
    bool focused = false;
    bool hover = false;
    bool pressed = false;
};

// The skin's state table: the paint a message calls for, given the flags before it; updates
// the flags. Messages the skin does not handle paint nothing.
ComboPaint ComboStateFor(unsigned message, ComboFlags& flags);

// Whether the skin repaints after the message (the messages of the state table).
bool ComboSkinHandles(unsigned message);

// The class library's mouse-enter and mouse-leave messages.
constexpr unsigned kComboMouseEnter = 0xB013;
constexpr unsigned kComboMouseLeave = 0xB014;

class TNComboBox {
public:
    TNComboBox(TComboBox* combo, TImage* leftIcon, TImage* strip, TImage* rightIcon);

    void ComboWndProc(TMessage& message);
    void PaintCombo(int state, bool border);
    void DrawComboItem(DRAWITEMSTRUCT* item);
    void UpdateComboState(int message);
    // Frame `index` of `strip` (a third of its width, its full height) into `out`.
    void CopyFrame(int index, TBitmap* out, TBitmap* strip, int height, int width);
    // `frame` stretched over the rectangle (left, top, width, height) of `canvas`.
    void StretchFrame(TCanvas* canvas, TBitmap* frame, int height, int width, int top, int left);

    ComboFlags flags;
    int textHeight = 0;
    TBitmap* leftIcon;
    TBitmap* strip;
    TBitmap* rightIcon;
    TWndMethod savedProc;
    TComboBox* combo;

    // The last paint of the closed box, for reading.
    int LastState() const { return lastState_; }
    bool LastBorder() const { return lastBorder_; }
    int PaintCount() const { return paints_; }

private:
    int lastState_ = -1;
    bool lastBorder_ = false;
    int paints_ = 0;
};
