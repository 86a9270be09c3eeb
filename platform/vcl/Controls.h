// The class library's Controls unit, headless core: TControl (a rectangle with text, font,
// colour, visibility, cursor, hint and mouse events), TWinControl (a control that holds
// controls), TGraphicControl and TCustomControl (controls that paint themselves on a Canvas).
//
// Controls are plain objects. Every control also has a window handle in the Win32 layer's
// window table (platform/win32/win32_window.h) from the moment it has a parent (forms from
// their creation), with its class name (the C++ class, "TLabel", "TMainForm") and its caption
// as window text, so that another process can find it and read it; messages sent to the handle
// arrive in WindowProc on the main thread.
//
// Mouse input arrives as messages (WM_LBUTTONDOWN/UP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE,
// CM_MOUSEENTER/LEAVE) that the form routes to the control under the mouse
// (TCustomForm::MouseMoveAt and friends): the display backend calls those for real input, tests
// call them directly. A new kind of control overrides WndProc for its messages and PaintControl
// (or Paint) for its look.
//
// Double clicks as on Windows: the second press of a double click reaches a control as
// WM_LBUTTONDBLCLK when the window it arrives in (the control's own for a TWinControl, its
// parent's for a control without a window of its own) has a class that asks for double clicks
// (CS_DBLCLKS in WindowClassStyle, as every TWinControl's has), else as WM_LBUTTONDOWN. A control
// answers WM_LBUTTONDBLCLK with OnDblClick and OnMouseDown (ssDouble), and the release that
// follows is no click: one OnClick for the first press and release, then OnDblClick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/System.h"
#include "platform/win32/win32_messages.h"

struct HWND__;
typedef HWND__* HWND;

namespace Forms {
class TCustomForm;
}

namespace Controls {

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TMouseButton : int { mbLeft, mbRight, mbMiddle };

// Shift and mouse-button state as a set of bits.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Keys: the virtual-key code (VK_DOWN, 'A', ...; a handler may set it to 0 to swallow the key)
// and, for a typed character, the character.
using TKeyEvent = std::function<void(TObject* Sender, unsigned short& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// A window message as the class library passes it around.
struct TMessage {
    unsigned Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};
using TWndMethod = std::function<void(TMessage& Message)>;

// The LParam of a mouse message: x in the low 16 bits, y in the next 16 (both signed).
inline intptr_t MousePointParam(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                 static_cast<uint16_t>(x));
}
inline int MouseX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
inline int MouseY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

class TWinControl;

class TControl : public TComponent, public ITextShow {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // A text handed over by the core (a progress value) is shown as the control's text.
    void ShowText(const AnsiString& text) override { SetText(text); }

    // ---- position and size (relative to the parent's client area) ----
    int GetLeft() const { return left_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    int GetTop() const { return top_; }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    int GetWidth() const { return width_; }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    int GetHeight() const { return height_; }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    virtual int GetClientWidth() const { return width_; }
    virtual void SetClientWidth(int v) { SetWidth(v); }
    virtual int GetClientHeight() const { return height_; }
    virtual void SetClientHeight(int v) { SetHeight(v); }
    TRect GetBoundsRect() const { return TRect(left_, top_, left_ + width_, top_ + height_); }
    TRect GetClientRect() const { return TRect(0, 0, GetClientWidth(), GetClientHeight()); }
    TAlign GetAlign() const { return align_; }
    void SetAlign(TAlign align);

    VCL_PROPERTY(TControl, int, Left, GetLeft, SetLeft);
    VCL_PROPERTY(TControl, int, Top, GetTop, SetTop);
    VCL_PROPERTY(TControl, int, Width, GetWidth, SetWidth);
    VCL_PROPERTY(TControl, int, Height, GetHeight, SetHeight);
    VCL_PROPERTY(TControl, int, ClientWidth, GetClientWidth, SetClientWidth);
    VCL_PROPERTY(TControl, int, ClientHeight, GetClientHeight, SetClientHeight);
    VCL_READONLY_PROPERTY(TControl, TRect, BoundsRect, GetBoundsRect);
    VCL_READONLY_PROPERTY(TControl, TRect, ClientRect, GetClientRect);
    VCL_PROPERTY(TControl, TAlign, Align, GetAlign, SetAlign);

    // ---- state ----
    bool GetVisible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool GetEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    TWinControl* GetParent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    AnsiString GetText() const { return text_; }
    void SetText(AnsiString text);
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);

    VCL_PROPERTY(TControl, bool, Visible, GetVisible, SetVisible);
    VCL_PROPERTY(TControl, bool, Enabled, GetEnabled, SetEnabled);
    VCL_PROPERTY(TControl, TWinControl*, Parent, GetParent, SetParent);
    VCL_PROPERTY(TControl, AnsiString, Caption, GetText, SetText);
    VCL_PROPERTY(TControl, AnsiString, Text, GetText, SetText);
    VCL_PROPERTY(TControl, TColor, Color, GetColor, SetColor);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible and every parent visible.
    bool IsShowing() const;

    AnsiString Hint;
    bool ShowHint = false;
    TCursor Cursor = crDefault;
    bool ParentColor = false;
    bool ParentFont = true;
    TFont* const Font;

    // ---- events ----
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnResize;

    // ---- messages ----
    // Where messages go; WndProc unless replaced (keep the old value to pass messages on).
    TWndMethod WindowProc;
    virtual void WndProc(TMessage& Message);
    intptr_t Perform(unsigned Msg, uintptr_t WParam = 0, intptr_t LParam = 0);
    // Runs OnClick (buttons also their form's ModalResult).
    virtual void Click();
    // Runs OnDblClick.
    virtual void DblClick();

    // ---- painting ----
    // Asks the display to repaint the control (nothing headless).
    void Invalidate();
    void Repaint() { Invalidate(); }
    void Refresh() { Invalidate(); }
    void Update() {}
    // Paints the control on a canvas whose origin is the control's top-left corner.
    virtual void PaintControl(TCanvas& canvas);
    // Whether the control takes the mouse at a point of its own (all of its rectangle).
    virtual bool TakesMouseAt(int x, int y) const;

    // ---- place in the tree ----
    void BringToFront();
    void SendToBack();
    TPoint ClientToScreen(const TPoint& p) const;
    TPoint ScreenToClient(const TPoint& p) const;
    // The form the control sits on (itself for a form), or null.
    Forms::TCustomForm* ParentForm() const;

    // The window handle (made on first use).
    HWND GetHandle() const;
    bool HandleAllocated() const { return handle_ != nullptr; }
    VCL_READONLY_PROPERTY(TControl, HWND, Handle, GetHandle);
    // Updates the screen rectangle of the handles of this control and its children.
    virtual void UpdateWindowRect();
    // Whether the mouse button went down on this control and is still held.
    bool MouseCaptured() const { return pressed_; }

    // ---- a face of its own ----
    // A control that keeps its look in a bitmap of its own (an owner-drawn combo box) gives the
    // canvas of that bitmap here: GetDC of its handle draws on it. Null for the others.
    virtual TCanvas* FaceCanvas() { return nullptr; }
    // Someone drew on the face (ReleaseDC): shows it.
    virtual void FaceChanged() { Invalidate(); }

protected:
    // Called when the caption or the font changed (labels size themselves).
    virtual void TextChanged();
    virtual void FontChanged();
    // Makes the window handle; null parent handle for a top-level control.
    void HandleNeeded();
    void DestroyHandle();
    // After a size change.
    virtual void Resize();
    virtual void MouseEnter();
    virtual void MouseLeave();

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    AnsiString text_;
    TColor color_ = clBtnFace;
    TAlign align_ = alNone;
    TWinControl* parent_ = nullptr;
    HWND handle_ = nullptr;
    // The left button went down on the control and is held (the mouse is captured).
    bool pressed_ = false;
    // ... and its release over the control is a click (the press was no double click's second).
    bool clicked_ = false;

private:
    std::unique_ptr<TFont> font_;
};

// A control that holds controls; its Controls are in drawing order, bottom first.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int GetControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* GetControl(int index) const;
    VCL_READONLY_PROPERTY(TWinControl, int, ControlCount, GetControlCount);
    class ControlsAccess {
    public:
        explicit ControlsAccess(const TWinControl* owner) : owner_(owner) {}
        TControl* operator[](int index) const { return owner_->GetControl(index); }

    private:
        const TWinControl* owner_;
    };
    ControlsAccess Controls{this};

    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // Moves a child to the top (or bottom) of the drawing order.
    void ChildToFront(TControl* control);
    void ChildToBack(TControl* control);
    // The topmost visible, enabled child that takes the mouse at a client point, or null.
    virtual TControl* ControlAtPos(const TPoint& p) const;
    // Paints over the children (a scroll bar); PaintTree calls it after them.
    virtual void PaintOverChildren(TCanvas& canvas) { (void)canvas; }
    // Lays out the aligned children (alClient fills the client area, alTop/alBottom/alLeft/
    // alRight stack along the edges).
    virtual void AlignControls();

    bool DoubleBuffered = false;
    bool TabStop = false;
    int TabOrder = 0;

    // The style of the control's window class (CS_DBLCLKS: the window asks for double clicks).
    virtual unsigned WindowClassStyle() const { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }

    // ---- focus and keys ----
    // The focused control of a form gets the keys (WM_KEYDOWN, WM_CHAR, WM_KEYUP) and is told of
    // the focus by WM_SETFOCUS and WM_KILLFOCUS (also when its form is activated or deactivated).
    // A click focuses a control that can take the focus (TabStop, shown and enabled).
    void SetFocus();
    bool Focused() const;
    virtual bool CanFocus() const;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void PaintControl(TCanvas& canvas) override;

    void UpdateWindowRect() override;

protected:
    void WndProc(TMessage& Message) override;
    // The key handlers behind WM_KEYDOWN, WM_KEYUP and WM_CHAR: run the events.
    virtual void KeyDown(unsigned short& Key, TShiftState Shift);
    virtual void KeyUp(unsigned short& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);

private:
    std::vector<TControl*> controls_;
};

// A control without a window of its own that paints itself: override Paint and draw on Canvas.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    TCanvas* const Canvas;
    void PaintControl(TCanvas& canvas) override;

protected:
    virtual void Paint() {}

private:
    std::unique_ptr<TCanvas> canvas_;
};

// A control with children that paints itself: override Paint and draw on Canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    TCanvas* const Canvas;
    void PaintControl(TCanvas& canvas) override;

protected:
    virtual void Paint() {}

private:
    std::unique_ptr<TCanvas> canvas_;
};

// The control of a window handle of this process, or null.
TControl* FindControl(HWND window);

// The control whose window the mouse messages of `control` arrive in: the control itself when
// it is a TWinControl, else its nearest TWinControl parent (labels and pictures have no window
// of their own).
TWinControl* WindowedControlOf(TControl* control);

// The shift keys held with the key being handled (what the system's GetKeyState tells).
TShiftState KeyShiftState();
void SetKeyShiftState(TShiftState shift);

// Paints a control and its visible children, each clipped to its rectangle, on a device whose
// origin is the control's top-left corner.
void PaintTree(TControl* control, Graphics::detail::PaintDevice& device, int originX, int originY);

}  // namespace Controls

using namespace Controls;
