// The class library's forms (unit Forms): TCustomForm and TForm, and the form-making members of
// TApplication (CreateForm). Included by Forms.h; include that.
//
// A form is a top-level control. Its Width/Height are the outer size (frame included, by the
// border style's frame sizes below), ClientWidth/ClientHeight the area its controls sit in.
// OnCreate runs once after the whole constructor (AfterConstruction, which CreateForm calls and
// a first Show calls when nothing did), OnDestroy before the destructor (BeforeDestruction,
// which the application calls for its forms when Run ends, and Release before deleting).
// Closing the main form ends Application->Run.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/Forms.h"

namespace Forms {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Runs OnCreate once (CreateForm calls it after the constructor).
    void AfterConstruction();
    // Runs OnDestroy once, before the form is deleted.
    void BeforeDestruction();
    // Deletes the form from the message loop, after the current handler has returned.
    void Release();

    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TFormStyle GetFormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition GetPosition() const { return position_; }
    void SetPosition(TPosition position);
    TWindowState GetWindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);
    TModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }

    VCL_PROPERTY(TCustomForm, TFormBorderStyle, BorderStyle, GetBorderStyle, SetBorderStyle);
    VCL_PROPERTY(TCustomForm, TFormStyle, FormStyle, GetFormStyle, SetFormStyle);
    VCL_PROPERTY(TCustomForm, TPosition, Position, GetPosition, SetPosition);
    VCL_PROPERTY(TCustomForm, TWindowState, WindowState, GetWindowState, SetWindowState);
    VCL_PROPERTY(TCustomForm, TModalResult, ModalResult, GetModalResult, SetModalResult);

    int GetClientWidth() const override { return width_ - FrameWidth(); }
    void SetClientWidth(int v) override { SetWidth(v + FrameWidth()); }
    int GetClientHeight() const override { return height_ - FrameHeight(); }
    void SetClientHeight(int v) override { SetHeight(v + FrameHeight()); }
    // Frame sizes of the border style: left border and caption bar above the client area, and
    // the whole frame's width and height (bsNone 0; bsSingle and bsDialog 3 px borders with a
    // 25 px caption; bsSizeable 4 px borders; tool windows a 19 px caption).
    int FrameLeft() const;
    int FrameTop() const;
    int FrameWidth() const;
    int FrameHeight() const;

    void SetVisible(bool visible) override;
    // Closes as the close box does: OnCloseQuery, OnClose with the action (caHide; for the main
    // form the application ends), then hides, minimizes or releases the form.
    void Close();
    // Shows the form and runs the message loop until ModalResult is set (or the application
    // ends); returns ModalResult. A modal run (TModalRun) while it is shown.
    TModalResult ShowModal();
    // A form that is modal while it is shown without a loop of its own (a progress dialog whose
    // work runs on another thread): set before Show.
    bool ModalWhileShown = false;
    bool GetActive() const { return active_; }
    VCL_READONLY_PROPERTY(TCustomForm, bool, Active, GetActive);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // ---- input, from the display backend or from tests (client coordinates) ----
    void MouseMoveAt(int x, int y, TShiftState shift = 0);
    // A press; with ssDouble in `shift`, the second press of a double click (the display's
    // rule): WM_LBUTTONDBLCLK when the window it arrives in asks for double clicks. A press
    // activates the form first.
    void MouseDownAt(TMouseButton button, int x, int y, TShiftState shift = 0);
    void MouseUpAt(TMouseButton button, int x, int y, TShiftState shift = 0);
    // The mouse left the window.
    void MouseLeftWindow();
    // The wheel turned over a point (delta in 120ths of a notch, positive away from the user):
    // WM_MOUSEWHEEL to the control there, then to its parents until one handles it.
    void MouseWheelAt(int x, int y, int delta);
    // Moves the mouse to the point, presses and releases the left button there.
    void ClickAt(int x, int y);
    // The control the mouse is over (null: none or the form itself).
    TControl* HoverControl() const { return hover_; }
    // The window a press at a client point arrives in (WindowedControlOf the control there, the
    // form itself when there is none): what the display's double-click rule compares.
    HWND MouseWindowAt(int x, int y) const;
    // The cursor to show at a client point (the topmost control's, crDefault when none).
    TCursor CursorAt(int x, int y) const;
    // The window became active or inactive (the backend's focus).
    void Activated();
    void Deactivated();

    // ---- focus and keys ----
    // The control that has the focus within the form (null: the form itself).
    TWinControl* GetActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control) { FocusControl(control); }
    VCL_PROPERTY(TCustomForm, TWinControl*, ActiveControl, GetActiveControl, SetActiveControl);
    // Moves the focus: WM_KILLFOCUS to the old control, WM_SETFOCUS to the new one.
    void FocusControl(TWinControl* control);
    // A key pressed and released, from the display backend or from tests: sent to the focused
    // control (the form's own handlers first when KeyPreview). Tab moves the focus to the next
    // control that can take it, in TabOrder.
    void KeyDownAt(unsigned short key, TShiftState shift = 0);
    void KeyUpAt(unsigned short key, TShiftState shift = 0);
    void KeyPressAt(char key);
    bool KeyPreview = false;

    // ---- hints ----
    // The hint shown now (after the mouse rested HintPause ms on a control with ShowHint and a
    // Hint; the text before a '|'), or empty.
    AnsiString ActiveHint() const { return hintShown_ ? hintText_ : AnsiString(); }
    TControl* HintControl() const { return hintShown_ ? hintControl_ : nullptr; }

    // ---- outline ----
    // The window's outline (TRzFormShape sets it): pixels with alpha above zero belong to the
    // window; null for the whole rectangle.
    void SetWindowShape(std::shared_ptr<const TBitmap> mask);
    const TBitmap* WindowShape() const { return shape_.get(); }

    // Paints the client area into a bitmap of the client size (the form headless, as the
    // display draws it, text as blocks of the font's colour).
    void PaintTo(TBitmap& bitmap);
    void PaintControl(TCanvas& canvas) override;

    // The backend reports where the client area is on the screen.
    void ClientMovedTo(int screenX, int screenY);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void UpdateWindowRect() override;
    vcl::FormPeer* Peer() const { return peer_.get(); }

protected:
    void WndProc(TMessage& Message) override;
    void TextChanged() override;

private:
    void PlaceOnScreen();
    void NotifyPeer();
    void SetHover(TControl* control);
    void ForgetControl(TControl* control);
    friend class Controls::TControl;

    TFormBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TModalResult modalResult_ = mrNone;
    bool created_ = false;
    bool destroying_ = false;
    bool placed_ = false;
    bool active_ = false;
    bool closing_ = false;
    bool modal_ = false;
    TControl* hover_ = nullptr;
    TControl* captured_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    std::unique_ptr<vcl::FormPeer> peer_;
    std::unique_ptr<class TModalRun> modalRun_;
    std::shared_ptr<const TBitmap> shape_;
    void StartHint(TControl* control);
    void HideHint();
    void HintDue();
    uint64_t hintTimer_ = 0;
    TControl* hintControl_ = nullptr;
    bool hintShown_ = false;
    AnsiString hintText_;
    TPoint lastMouse_;
};

// A modal run: while one is open, every form but the run's own dialog takes no mouse, key or
// close input, as the windows a modal dialog disables on Windows (a click on them neither acts
// nor raises them: it brings the dialog forward). Timers, posted calls, thread callbacks and
// device changes go on. The run opened last is the one in front; a restore of the application,
// an activation of a form it disables and a second start bring its dialog forward.
class TModalRun {
public:
    // `dialog`: the run's form; null for a dialog that is no form (a message box, a dialog a
    // test's script answers), with `bringForward` raising it when there is one to raise.
    explicit TModalRun(TCustomForm* dialog, std::function<void()> bringForward = nullptr);
    ~TModalRun();
    TModalRun(const TModalRun&) = delete;
    TModalRun& operator=(const TModalRun&) = delete;

    TCustomForm* Dialog() const { return dialog_; }
    void BringForward();
    // The session ends: the run's loop ends as if its dialog were closed without an answer.
    bool Cancelled() const { return cancelled_; }
    void Cancel() { cancelled_ = true; }

private:
    TCustomForm* dialog_;
    std::function<void()> bringForward_;
    bool cancelled_ = false;
};

// Whether `form` takes input now: no modal run is open, or it is the dialog of the run in front.
bool TakesInput(const TCustomForm* form);
// How many modal runs are open.
int ModalRunCount();
// Brings the dialog of the run in front forward, with its owner below it; false when no run is
// open.
bool BringModalRunForward();
// Ends every open modal run as if its dialog were closed without an answer (the session ends).
void CancelModalRuns();
// The forms that are shown now.
std::vector<TCustomForm*> ShownForms();

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// The form a control sits on, or null.
TCustomForm* GetParentForm(TControl* control);

template <class F>
void TApplication::CreateForm(F*& reference) {
    F* form = new F(this);
    reference = form;
    form->AfterConstruction();
    FormCreated(form);
}

}  // namespace Forms
