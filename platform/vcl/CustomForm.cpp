/*
 * Creates, shows, hides, closes and frees forms, runs modal dialogs, and routes keys, mouse, wheel
 * and hints to a form's controls. Two shared lists tie these together: the set of live forms, and
 * a stack of modal runs that each TModalRun pushes on construction and removes on destruction.
 * TakesInput lets every form take input while no run is open, and otherwise only the dialog of the
 * last run. ShowModal sets modal_ and shows the form, so SetVisible opens the run; it then pumps
 * messages until an answer, termination or cancel, and the Hide that follows ends the run and
 * brings the form below forward. Mouse input passes through MouseMoveAt, MouseDownAt and
 * MouseUpAt, which track the hovered and captured control and convert coordinates into that
 * control's client coordinates.
 */
#include "platform/vcl/CustomForm.h"

#include <algorithm>
#include <set>

#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/win32/win32_window.h"

namespace Forms {

namespace {

// The forms that exist, so that a deferred Release never deletes a form twice.
std::set<TCustomForm*>& LiveForms() {
    // Allocated on the heap and never freed, so the set is still usable by forms destroyed during
    // static destruction.
    static auto* forms = new std::set<TCustomForm*>;
    return *forms;
}

// Where a control's client area is within its form's client area.
TPoint OffsetInForm(const TControl* control) {
    TPoint p;
    // The walk stops at the first form, so the form's own screen position is not added. Example: a
    // button at (10,5) inside a panel at (20,30) gives (30,35).
    for (const TControl* c = control; c != nullptr && dynamic_cast<const TCustomForm*>(c) == nullptr; c = c->Parent) {
        p.X += c->Left;
        p.Y += c->Top;
    }
    return p;
}

// The open modal runs, the one in front last.
std::vector<TModalRun*>& ModalRuns() {
    // Never freed, for the same reason as LiveForms.
    static auto* runs = new std::vector<TModalRun*>;
    return *runs;
}

// The form a modal dialog stands over: the dialog of the run opened before it, else the main form.
TCustomForm* OwnerOfRun(const TModalRun* run) {
    const std::vector<TModalRun*>& runs = ModalRuns();
    // Finds the run from the back, then the nearest earlier run that has a dialog, skipping runs
    // without one. Example: runs [A with F1, B without dialog, C with F2] give C the owner F1.
    for (size_t i = runs.size(); i-- > 0;) {
        if (runs[i] != run) continue;
        for (size_t j = i; j-- > 0;)
            if (runs[j]->Dialog() != nullptr) return runs[j]->Dialog();
        break;
    }
    // Reached also when no earlier run has a dialog, or when the run is not in the list.
    return Application != nullptr ? Application->GetMainForm() : nullptr;
}

}  // namespace

TModalRun::TModalRun(TCustomForm* dialog, std::function<void()> bringForward)
    : dialog_(dialog), bringForward_(std::move(bringForward)) {
    // Pushed first, so OwnerOfRun below finds this run as the last one.
    ModalRuns().push_back(this);
    // A dialog that opens while the session ends closes at once without an answer.
    if (Application != nullptr && Application->SessionEnding()) cancelled_ = true;
    // Input that a disabled form was in the middle of goes nowhere: no hover, no capture.
    for (TCustomForm* form : std::vector<TCustomForm*>(LiveForms().begin(), LiveForms().end()))
        if (form != dialog_) form->MouseLeftWindow();
    if (dialog_ != nullptr && dialog_->Peer() != nullptr) {
        TCustomForm* owner = OwnerOfRun(this);
        // A dialog that would own itself, such as the main form shown modally, gets no owner.
        dialog_->Peer()->SetModalOwner(owner != nullptr && owner != dialog_ ? owner->Peer() : nullptr);
    }
}

TModalRun::~TModalRun() {
    std::vector<TModalRun*>& runs = ModalRuns();
    // Removes the run wherever it sits, so runs that end out of order leave the stack consistent.
    runs.erase(std::remove(runs.begin(), runs.end(), this), runs.end());
}

// A dialog with a peer activates its native window; a dialog without one only activates itself if
// visible; a run with no dialog calls its callback.
void TModalRun::BringForward() {
    if (dialog_ != nullptr) {
        if (dialog_->Peer() != nullptr)
            dialog_->Peer()->Activate();
        else if (dialog_->Visible)
            dialog_->Activated();
    } else if (bringForward_) {
        bringForward_();
    }
}

bool TakesInput(const TCustomForm* form) {
    const std::vector<TModalRun*>& runs = ModalRuns();
    // While a run is open, a null form and any dialog lower in the stack are refused.
    return runs.empty() || (form != nullptr && runs.back()->Dialog() == form);
}

int ModalRunCount() { return static_cast<int>(ModalRuns().size()); }

std::vector<TCustomForm*> ShownForms() {
    std::vector<TCustomForm*> shown;
    for (TCustomForm* form : LiveForms())
        if (form->Visible) shown.push_back(form);
    return shown;
}

// Cancels every run and gives each unanswered dialog mrCancel, keeping answers already set; the
// wake lets a ShowModal loop waiting in HandleMessage check its condition again.
void CancelModalRuns() {
    for (TModalRun* run : ModalRuns()) {
        run->Cancel();
        if (run->Dialog() != nullptr && run->Dialog()->ModalResult == mrNone) run->Dialog()->ModalResult = mrCancel;
    }
    vcl::WakeMainThread();
}

bool BringModalRunForward() {
    if (ModalRuns().empty()) return false;
    ModalRuns().back()->BringForward();
    return true;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    // Registered first, so a deferred Release and ShownForms see the form from the start.
    LiveForms().insert(this);
    // Hidden until shown, with an outer size of 320 by 240.
    visible_ = false;
    ParentFont = false;
    width_ = 320;
    height_ = 240;
    // Opened here, before any control measures its text, so that sizes come from the fonts the
    // display draws with.
    vcl::TheDisplay();
}

TCustomForm::~TCustomForm() {
    destroying_ = true;
    // The run goes first, so the modal stack no longer names this form while the rest is torn
    // down.
    modalRun_.reset();
    // Removes the timer whose callback captures this form.
    if (hintTimer_ != 0) vcl::RemoveTimer(hintTimer_);
    peer_.reset();
    // The controls go while the form is whole, so that each can leave it cleanly.
    while (GetControlCount() > 0) delete GetControl(GetControlCount() - 1);
    hover_ = captured_ = nullptr;
    LiveForms().erase(this);
    // Clears the application's main form pointer if it names this form.
    if (Application != nullptr && Application->GetMainForm() == this) Application->FormDestroyed(this);
}

void TCustomForm::AfterConstruction() {
    // Runs once; SetVisible calls it on every show, so OnCreate fires before the first show even
    // if nothing else called it.
    if (created_) return;
    created_ = true;
    HandleNeeded();
    // Copied, so a handler that replaces OnCreate does not change the call in progress.
    const TNotifyEvent handler = OnCreate;
    if (handler) handler(this);
}

void TCustomForm::BeforeDestruction() {
    // The destructor also sets destroying_ but never fires OnDestroy, so a form deleted without
    // this call gets no OnDestroy; Release and RunFinished call it first.
    if (destroying_) return;
    destroying_ = true;
    const TNotifyEvent handler = OnDestroy;
    if (handler) handler(this);
}

// Deletion waits for the main thread's queue, so a handler of the form can call this and return
// into a form that still exists.
void TCustomForm::Release() {
    TCustomForm* self = this;
    vcl::PostToMainThread([self] {
        // A form already deleted, or released twice, is skipped here.
        if (LiveForms().count(self) == 0) return;
        self->BeforeDestruction();
        delete self;
    });
}

// Frame sizes: bsSizeable gives left 4, top 29, width 8, height 33; bsToolWindow gives 3, 22, 6,
// 25; bsNone gives zeros; other styles give 3, 28, 6, 31.
int TCustomForm::FrameLeft() const {
    switch (borderStyle_) {
        case bsNone: return 0;
        case bsSizeable:
        case bsSizeToolWin: return 4;
        default: return 3;
    }
}

int TCustomForm::FrameTop() const {
    switch (borderStyle_) {
        case bsNone: return 0;
        case bsToolWindow:
        case bsSizeToolWin: return FrameLeft() + 19;
        default: return FrameLeft() + 25;
    }
}

int TCustomForm::FrameWidth() const { return 2 * FrameLeft(); }
int TCustomForm::FrameHeight() const { return FrameTop() + FrameLeft(); }

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_) return;
    // The client area keeps its size; the frame around it changes.
    const int cw = GetClientWidth(), ch = GetClientHeight();
    borderStyle_ = style;
    TWinControl::SetBounds(left_, top_, cw + FrameWidth(), ch + FrameHeight());
    NotifyPeer();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_) return;
    formStyle_ = style;
    NotifyPeer();
}

void TCustomForm::SetPosition(TPosition position) {
    if (position == position_) return;
    position_ = position;
    // A hidden form is placed at its next show; clearing placed_ lets PlaceOnScreen run again.
    if (visible_) {
        placed_ = false;
        PlaceOnScreen();
    }
}

void TCustomForm::SetWindowState(TWindowState state) {
    if (state == windowState_) return;
    windowState_ = state;
    // Without a peer the state is only recorded; SetVisible minimizes the peer at show if needed.
    if (!peer_) return;
    if (state == wsMinimized)
        peer_->Minimize();
    else
        peer_->Restore();
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    NotifyPeer();
}

void TCustomForm::ClientMovedTo(int screenX, int screenY) {
    // Turns the client's screen origin into the frame's. Example: client at (104,129) with
    // bsSizeable gives (100,100); an unchanged position updates nothing.
    const int left = screenX - FrameLeft(), top = screenY - FrameTop();
    if (left == left_ && top == top_) return;
    left_ = left;
    top_ = top;
    UpdateWindowRect();
}

void TCustomForm::UpdateWindowRect() {
    // The window rect covers the outer frame; each child then updates its own.
    if (handle_ != nullptr) win32::window::SetRect(handle_, left_, top_, left_ + width_, top_ + height_);
    for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->UpdateWindowRect();
}

void TCustomForm::PlaceOnScreen() {
    // Placement happens once until SetPosition clears placed_. All four centred positions centre
    // on the screen; others keep Left and Top. Example: a 320 by 240 form on a 1920 by 1080 screen
    // goes to (800,420).
    if (placed_) return;
    placed_ = true;
    switch (position_) {
        case poScreenCenter:
        case poDesktopCenter:
        case poMainFormCenter:
        case poOwnerFormCenter: {
            const TSize screen = vcl::ScreenSize();
            left_ = (screen.cx - width_) / 2;
            top_ = (screen.cy - height_) / 2;
            UpdateWindowRect();
            break;
        }
        default:
            break;
    }
}

void TCustomForm::NotifyPeer() {
    if (peer_) peer_->Update();
}

void TCustomForm::TextChanged() { NotifyPeer(); }

void TCustomForm::SetVisible(bool visible) {
    if (visible == visible_) return;
    if (visible) {
        // Placement comes before visible_ is set, and the peer is made only on the first show,
        // taking any shape set earlier.
        AfterConstruction();
        PlaceOnScreen();
        visible_ = true;
        HandleNeeded();
        if (handle_ != nullptr) win32::window::SetVisible(handle_, true);
        if (!peer_) {
            if (vcl::Display* display = vcl::TheDisplay()) peer_ = display->CreatePeer(*this);
            if (peer_ && shape_) peer_->SetShape(shape_.get());
        }
        // ModalWhileShown opens a run without ShowModal. The run exists before OnShow, so other
        // forms already refuse input while the handler runs.
        if ((modal_ || ModalWhileShown) && !modalRun_) modalRun_ = std::make_unique<TModalRun>(this);
        if (OnShow) OnShow(this);
        if (peer_) {
            peer_->Show();
            if (windowState_ == wsMinimized) peer_->Minimize();
        } else {
            // A form without a peer activates itself, since no window manager will.
            Activated();
        }
    } else {
        visible_ = false;
        // Read before the reset, because the reset removes the run and BringModalRunForward must
        // then find the run below it.
        const bool wasModal = modalRun_ != nullptr;
        modalRun_.reset();
        if (handle_ != nullptr) win32::window::SetVisible(handle_, false);
        if (peer_) peer_->Hide();
        // The form below takes the input again: the dialog still in front, else the main form.
        if (wasModal && !BringModalRunForward() && Application != nullptr) {
            TCustomForm* main = Application->GetMainForm();
            // The main form is activated only if it is another form, visible, not minimized and
            // has a peer.
            if (main != nullptr && main != this && main->Visible && main->WindowState != wsMinimized &&
                main->Peer() != nullptr)
                main->Peer()->Activate();
        }
        // A hidden form keeps no hover, capture or activation; OnHide comes last.
        SetHover(nullptr);
        captured_ = nullptr;
        Deactivated();
        if (OnHide) OnHide(this);
    }
}

void TCustomForm::Close() {
    // Blocks re-entry from handlers; Reset clears the flag on every return path.
    if (closing_) return;
    closing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};
    // A modal form only answers mrCancel, and ShowModal's loop then hides it; OnCloseQuery and
    // OnClose are not called.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    // caNone from OnClose cancels the close.
    if (action == caNone) return;
    // Closing the main form ends the application whatever action other than caNone was chosen.
    if (Application->GetMainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
        case caHide: Hide(); break;
        case caMinimize: SetWindowState(wsMinimized); break;
        // caFree and any other action hide the form and delete it later.
        default:
            Hide();
            Release();
            break;
    }
}

TModalResult TCustomForm::ShowModal() {
    // The answer is reset first so an earlier one does not end the loop at once; modal_ makes
    // SetVisible open the run. Example: a button that sets mrOk ends the loop and mrOk is
    // returned.
    modal_ = true;
    modalResult_ = mrNone;
    Show();
    while (modalResult_ == mrNone && !Application->Terminated && !(modalRun_ && modalRun_->Cancelled()))
        Application->HandleMessage();
    modal_ = false;
    // Hiding after modal_ is cleared ends the run and brings the form below forward.
    Hide();
    return modalResult_;
}

void TCustomForm::Activated() {
    // Repeated activations fire OnActivate once; active_ is checked again because OnActivate may
    // deactivate the form.
    if (active_) return;
    active_ = true;
    if (OnActivate) OnActivate(this);
    if (active_ && activeControl_ != nullptr) activeControl_->Perform(WM_SETFOCUS);
}

void TCustomForm::Deactivated() {
    if (!active_) return;
    active_ = false;
    // The active control keeps its place, so the next activation gives it the focus back.
    HideHint();
    if (activeControl_ != nullptr) activeControl_->Perform(WM_KILLFOCUS);
    if (OnDeactivate) OnDeactivate(this);
}

// ---- focus and keys ----

void TCustomForm::FocusControl(TWinControl* control) {
    // Focusing the form itself means no control has the focus.
    if (control == this) control = nullptr;
    if (control == activeControl_) return;
    TWinControl* old = activeControl_;
    activeControl_ = control;
    if (old != nullptr) old->Perform(WM_KILLFOCUS);
    // The handler may have moved the focus on.
    if (activeControl_ == control && control != nullptr) control->Perform(WM_SETFOCUS);
}

namespace {

// The controls of a container that can take the focus, depth first in TabOrder.
void Focusable(TWinControl* container, std::vector<TWinControl*>& out) {
    // Only windowed controls count; stable_sort keeps the child order among equal TabOrder values,
    // and a focusable container comes before its children.
    std::vector<TWinControl*> children;
    for (int i = 0; i < container->ControlCount; ++i)
        if (auto* c = dynamic_cast<TWinControl*>(container->GetControl(i))) children.push_back(c);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
    for (TWinControl* c : children) {
        if (c->CanFocus()) out.push_back(c);
        // Showing containers are searched even when they cannot take the focus themselves.
        if (c->IsShowing()) Focusable(c, out);
    }
}

}  // namespace

void TCustomForm::KeyDownAt(unsigned short key, TShiftState shift) {
    if (!visible_ || !TakesInput(this)) return;
    HideHint();
    SetKeyShiftState(shift);
    // The form's handler sees the key first and can set it to 0 to swallow it.
    if (KeyPreview && OnKeyDown) OnKeyDown(this, key, shift);
    if (key == 0) return;
    // Tab without Alt or Ctrl moves the focus round. Example: three controls with the focus on the
    // first, Shift+Tab gives (0+3-1)%3 = 2, the last; with no focused control, Tab picks the first
    // and Shift+Tab the last.
    if (key == VK_TAB && (shift & (ssAlt | ssCtrl)) == 0) {
        std::vector<TWinControl*> order;
        Focusable(this, order);
        if (order.empty()) return;
        auto it = std::find(order.begin(), order.end(), activeControl_);
        size_t next = 0;
        if (it != order.end()) {
            const size_t at = static_cast<size_t>(it - order.begin());
            next = (shift & ssShift) ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
        } else if (shift & ssShift) {
            next = order.size() - 1;
        }
        FocusControl(order[next]);
        return;
    }
    // Other keys go to the focused control, else the form; with Alt they become system keys.
    TWinControl* target = activeControl_ != nullptr ? activeControl_ : this;
    target->Perform((shift & ssAlt) ? WM_SYSKEYDOWN : WM_KEYDOWN, key);
}

void TCustomForm::KeyUpAt(unsigned short key, TShiftState shift) {
    if (!visible_ || !TakesInput(this)) return;
    SetKeyShiftState(shift);
    if (KeyPreview && OnKeyUp) OnKeyUp(this, key, shift);
    if (key == 0) return;
    TWinControl* target = activeControl_ != nullptr ? activeControl_ : this;
    target->Perform((shift & ssAlt) ? WM_SYSKEYUP : WM_KEYUP, key);
}

void TCustomForm::KeyPressAt(char key) {
    if (!visible_ || !TakesInput(this)) return;
    if (KeyPreview && OnKeyPress) OnKeyPress(this, key);
    if (key == 0) return;
    TWinControl* target = activeControl_ != nullptr ? activeControl_ : this;
    // Cast so characters above 127 do not sign-extend into the parameter.
    target->Perform(WM_CHAR, static_cast<unsigned char>(key));
}

// ---- hints ----

void TCustomForm::StartHint(TControl* control) {
    // Any earlier hint is hidden and its timer stopped.
    HideHint();
    hintControl_ = nullptr;
    if (control == nullptr || Application == nullptr || !Application->ShowHint) return;
    if (!control->ShowHint || control->Hint.IsEmpty()) return;
    std::string text = control->Hint.str();
    // Only text before the first '|' is shown: "Save|Saves the file" shows "Save"; an empty first
    // part shows nothing.
    const size_t bar = text.find('|');
    if (bar != std::string::npos) text.resize(bar);
    if (text.empty()) return;
    hintControl_ = control;
    hintText_ = AnsiString(text);
    // One timer per form, made on first use and reused; the pause is at least 1 ms.
    if (hintTimer_ == 0) hintTimer_ = vcl::AddTimer([this] { HintDue(); });
    vcl::StartTimer(hintTimer_, static_cast<uint32_t>(std::max(1, Application->HintPause)));
}

// The one timer has two phases: its first firing shows the hint, the second hides it.
void TCustomForm::HintDue() {
    vcl::StopTimer(hintTimer_);
    if (hintShown_) {
        HideHint();
        return;
    }
    // The hint shows only if the mouse is still over the same control of a visible form.
    if (hintControl_ == nullptr || hintControl_ != hover_ || !visible_) return;
    hintShown_ = true;
    if (peer_) {
        // Placed 20 pixels below the last mouse position.
        const TPoint at = ClientToScreen(TPoint(lastMouse_.X, lastMouse_.Y + 20));
        peer_->ShowHint(hintText_.str(), at.X, at.Y);
    }
    // A HintHidePause of zero or less leaves the hint until something else hides it.
    if (Application->HintHidePause > 0) vcl::StartTimer(hintTimer_, static_cast<uint32_t>(Application->HintHidePause));
}

void TCustomForm::HideHint() {
    if (hintTimer_ != 0) vcl::StopTimer(hintTimer_);
    if (!hintShown_) return;
    hintShown_ = false;
    if (peer_) peer_->HideHint();
}

// ---- outline ----

void TCustomForm::SetWindowShape(std::shared_ptr<const TBitmap> mask) {
    // Kept, so a peer made at a later show gets the shape too.
    shape_ = std::move(mask);
    if (peer_) peer_->SetShape(shape_.get());
}

void TCustomForm::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_CLOSE:
            // A program's close request reaches a form a modal run disables too (the form's
            // OnCloseQuery decides); the user's close (the system command) does not.
            Close();
            return;
        case WM_SYSCOMMAND:
            // The low four bits of the command are masked off; a system close is ignored on a form
            // disabled by a modal run, while minimize and restore always apply.
            if ((m.WParam & 0xFFF0) == SC_CLOSE && TakesInput(this)) Close();
            if ((m.WParam & 0xFFF0) == SC_MINIMIZE) SetWindowState(wsMinimized);
            if ((m.WParam & 0xFFF0) == SC_RESTORE) SetWindowState(wsNormal);
            return;
        case QB_SHOWWINDOW: {
            const int command = static_cast<int>(m.WParam);
            // The result is whether the form was visible before the command.
            m.Result = visible_ ? 1 : 0;
            if (command == SW_HIDE) {
                Hide();
            } else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
                // Minimizing commands show the form first, then minimize it.
                Show();
                SetWindowState(wsMinimized);
            } else {
                Show();
                // Other show commands keep the window state; only these three restore it.
                if (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOW) SetWindowState(wsNormal);
            }
            return;
        }
        case QB_FOREGROUND:
            if (peer_)
                peer_->Activate();
            else if (visible_)
                Activated();
            // A form under a modal run comes forward with the dialog in front of it.
            if (!TakesInput(this)) BringModalRunForward();
            m.Result = 1;
            return;
        default:
            TWinControl::WndProc(m);
    }
}

// ---- mouse routing ----

void TCustomForm::SetHover(TControl* control) {
    if (control == hover_) return;
    TControl* old = hover_;
    hover_ = control;
    if (old != nullptr) old->Perform(CM_MOUSELEAVE);
    // The leave handler may have moved the mouse state on.
    if (hover_ == control && control != nullptr) control->Perform(CM_MOUSEENTER);
    // A null control only hides the hint, since StartHint returns early.
    if (hover_ == control) StartHint(control);
}

// Clears every reference the form keeps to a control going away.
void TCustomForm::ForgetControl(TControl* control) {
    if (hover_ == control) hover_ = nullptr;
    if (captured_ == control) captured_ = nullptr;
    if (hintControl_ == control) {
        HideHint();
        hintControl_ = nullptr;
    }
    // The focused control is also dropped when the windowed control going away is one of its
    // ancestors.
    if (activeControl_ == control ||
        (activeControl_ != nullptr && dynamic_cast<TWinControl*>(control) != nullptr &&
         [&] {
             for (const TControl* c = activeControl_; c != nullptr; c = c->Parent)
                 if (c == control) return true;
             return false;
         }()))
        activeControl_ = nullptr;
}

void TCustomForm::MouseMoveAt(int x, int y, TShiftState shift) {
    if (!visible_ || !TakesInput(this)) return;
    lastMouse_ = TPoint(x, y);
    SetHover(ControlAtPos(TPoint(x, y)));
    TControl* target = captured_ != nullptr ? captured_ : hover_;
    if (target == nullptr) target = this;
    // A captured control gets moves even outside itself. Example: the pointer at (50,40) over a
    // target at offset (30,35) gets (20,5).
    const TPoint offset = OffsetInForm(target);
    target->Perform(WM_MOUSEMOVE, (shift & ssLeft) ? MK_LBUTTON : 0, MousePointParam(x - offset.X, y - offset.Y));
}

void TCustomForm::MouseDownAt(TMouseButton button, int x, int y, TShiftState shift) {
    if (!visible_) return;
    // A click on a form a modal run disables brings the dialog forward instead.
    if (!TakesInput(this)) {
        BringModalRunForward();
        return;
    }
    // A press on a form that is not active activates it first, as Windows activates a window
    // before the press reaches it: the window manager's focus, which activates it too, may reach
    // the program after the press it answers, and would then undo what the press did.
    Activated();
    // OnActivate may have hidden the form.
    if (!visible_) return;
    MouseMoveAt(x, y, shift);
    HideHint();
    TControl* target = hover_ != nullptr ? hover_ : this;
    // A click focuses the control (or the nearest container) that can take the focus.
    for (TControl* c = target; c != nullptr && c != this; c = c->Parent) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w != nullptr && w->CanFocus()) {
            FocusControl(w);
            break;
        }
    }
    if (!visible_) return;
    // The focus handlers may have hidden or removed the control under the mouse.
    target = hover_ != nullptr ? hover_ : this;
    // The pressed control keeps getting moves and the release until the button goes up.
    captured_ = target;
    const TPoint offset = OffsetInForm(target);
    unsigned message = button == mbLeft ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    // The second press of a double click, for a window whose class asks for double clicks.
    if (button == mbLeft && (shift & ssDouble) != 0) {
        const TWinControl* window = WindowedControlOf(target);
        if (window != nullptr && (window->WindowClassStyle() & CS_DBLCLKS) != 0) message = WM_LBUTTONDBLCLK;
    }
    target->Perform(message, button == mbLeft ? MK_LBUTTON : MK_RBUTTON, MousePointParam(x - offset.X, y - offset.Y));
}

HWND TCustomForm::MouseWindowAt(int x, int y) const {
    TControl* control = ControlAtPos(TPoint(x, y));
    // With no control under the point the form's own handle is used; the result may be null.
    TWinControl* window = WindowedControlOf(control != nullptr ? control : const_cast<TCustomForm*>(this));
    return window != nullptr ? window->GetHandle() : nullptr;
}

void TCustomForm::MouseUpAt(TMouseButton button, int x, int y, TShiftState) {
    if (!visible_) return;
    // The press on a disabled form was redirected, so its release only drops the capture.
    if (!TakesInput(this)) {
        captured_ = nullptr;
        return;
    }
    // The capture wins, so the release reaches the control that was pressed.
    TControl* target = captured_ != nullptr ? captured_ : (hover_ != nullptr ? hover_ : this);
    captured_ = nullptr;
    const TPoint offset = OffsetInForm(target);
    // The handler may close or free the form: nothing of it is used afterwards.
    target->Perform(button == mbLeft ? WM_LBUTTONUP : WM_RBUTTONUP, 0, MousePointParam(x - offset.X, y - offset.Y));
}

void TCustomForm::MouseLeftWindow() { SetHover(nullptr); }

void TCustomForm::MouseWheelAt(int x, int y, int delta) {
    if (!visible_ || !TakesInput(this)) return;
    // The move first updates the hover control the wheel starts from.
    MouseMoveAt(x, y);
    HideHint();
    const TPoint screen = ClientToScreen(TPoint(x, y));
    for (TControl* c = hover_ != nullptr ? hover_ : this; c != nullptr; c = c->Parent) {
        // The delta goes in the high word as a 16-bit value: -120 becomes 0xFF88 << 16; the point
        // is in screen coordinates.
        const uintptr_t w = static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16;
        // The message goes up the parents until one returns nonzero, stopping at the form.
        if (c->Perform(WM_MOUSEWHEEL, w, MousePointParam(screen.X, screen.Y)) != 0) break;
        if (c == this) break;
    }
}

void TCustomForm::ClickAt(int x, int y) {
    MouseMoveAt(x, y);
    // On a form a modal run disables, the press brings the dialog forward instead.
    MouseDownAt(mbLeft, x, y);
    MouseUpAt(mbLeft, x, y);
}

TCursor TCustomForm::CursorAt(int x, int y) const {
    // The first control up to the form whose Cursor is not crDefault decides; otherwise the form's
    // Cursor.
    for (TControl* c = ControlAtPos(TPoint(x, y)); c != nullptr; c = c->Parent) {
        if (c->Cursor != crDefault) return c->Cursor;
        if (c == this) break;
    }
    return Cursor;
}

// ---- painting ----

void TCustomForm::PaintControl(TCanvas& canvas) {
    TWinControl::PaintControl(canvas);
    // OnPaint runs after the inherited painting.
    if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintTo(TBitmap& bitmap) {
    // The bitmap takes the client size and the tree is painted from its origin.
    bitmap.SetSize(GetClientWidth(), GetClientHeight());
    PaintTree(this, *bitmap.Canvas->Device(), 0, 0);
}

TCustomForm* GetParentForm(TControl* control) { return control != nullptr ? control->ParentForm() : nullptr; }

// ---- the application's forms ----

void TApplication::FormCreated(TCustomForm* form) {
    // The first form reported becomes the main form; later ones do not replace it.
    if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::FormDestroyed(TCustomForm* form) {
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::RunStarting() {
    // The main form is not shown if the application has already terminated.
    if (ShowMainForm && mainForm_ != nullptr && !terminated_.load()) mainForm_->Show();
}

void TApplication::RunFinished() {
    // The forms the application owns go, the last made first, each after its OnDestroy.
    for (int i = ComponentCount - 1; i >= 0; --i) {
        // Deleting a form can delete other components, so ComponentCount may fall below i.
        if (i >= ComponentCount) continue;
        if (auto* form = dynamic_cast<TCustomForm*>(Components[i])) {
            form->BeforeDestruction();
            delete form;
        }
    }
    mainForm_ = nullptr;
}

void TApplication::Minimize() {
    // Only visible forms are minimized; the copy lets the set change while state handlers run.
    for (TCustomForm* form : std::vector<TCustomForm*>(LiveForms().begin(), LiveForms().end()))
        if (form->Visible) form->WindowState = wsMinimized;
}

void TApplication::Restore() {
    for (TCustomForm* form : std::vector<TCustomForm*>(LiveForms().begin(), LiveForms().end()))
        if (form->WindowState == wsMinimized) form->WindowState = wsNormal;
    // An open modal dialog comes back in front of the forms it disables.
    BringModalRunForward();
}

}  // namespace Forms
