/*
 * Keeps the tree of controls and their window handles in step: a control gets a handle in the
 * Win32 layer once it has a parent (a parentless form gets one at top level). The handle is
 * recorded in a process-wide map so FindControl can turn it back into the control, and every
 * message sent to it arrives through Perform in WindowProc, which is WndProc unless replaced.
 * TControl::WndProc turns mouse and text messages into events, and TWinControl::WndProc handles
 * keys and focus before falling back to it. Setters store the new state, mirror it on the handle,
 * ask the form's display peer to repaint, and let the parent re-lay out aligned children.
 * PaintTree walks the tree and paints each control clipped to its client area, then lets
 * containers paint over their children.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/vcl/DeviceContext.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/win32/win32_window.h"

namespace Controls {

namespace {

// Messages from other threads and processes run on the main thread, through the loop's queue.
void InstallWindowRunner() {
    // A function-local static is initialised once per process, even when several threads get here
    // together, so the painting functions and the main-thread runner are installed exactly once,
    // before the first handle is registered; later calls only read the flag.
    static const bool installed = [] {
        // GetDC and the other painting functions reach the controls' faces.
        vcl::InstallPaintingFunctions();
        win32::window::SetMainThreadRunner([](std::function<void()> call, bool wait) {
            if (wait)
                vcl::SendToMainThread(call);
            else
                vcl::PostToMainThread(std::move(call));
        });
        return true;
    }();
    (void)installed;
}

// The mutex and the map are made with new and never freed, so they stay usable while other statics
// are destroyed at exit and controls still drop their handles.
std::mutex& HandleMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Maps each registered handle to its control. Entries are added in HandleNeeded and erased in
// DestroyHandle, and every access holds HandleMutex.
std::map<HWND, TControl*>& HandleControls() {
    static auto* controls = new std::map<HWND, TControl*>;
    return *controls;
}

// The shift state for the key being handled: SetKeyShiftState writes it, and TWinControl::WndProc
// passes it to KeyDown and KeyUp. It is a plain global with no lock.
TShiftState g_keyShift = 0;

}  // namespace

// Null for a handle that was never registered here or whose control has already dropped it.
TControl* FindControl(HWND window) {
    std::lock_guard<std::mutex> lock(HandleMutex());
    auto it = HandleControls().find(window);
    return it != HandleControls().end() ? it->second : nullptr;
}

// A TWinControl is returned as itself; for a graphic control on a panel on a form the walk stops
// at the panel.
TWinControl* WindowedControlOf(TControl* control) {
    for (TControl* c = control; c != nullptr; c = c->Parent)
        if (auto* windowed = dynamic_cast<TWinControl*>(c)) return windowed;
    return nullptr;
}

TShiftState KeyShiftState() { return g_keyShift; }
void SetKeyShiftState(TShiftState shift) { g_keyShift = shift; }

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), Font(new TFont), font_(Font) {
    WindowProc = [this](TMessage& m) { WndProc(m); };
    font_->OnChange = [this](TObject*) {
        FontChanged();
    };
}

// Leaves the form (a form does not forget itself) and the parent before the handle goes, so
// neither still lists a half-destroyed control. The font's OnChange captures this, so it is
// cleared before font_ is destroyed after this body.
TControl::~TControl() {
    if (Forms::TCustomForm* form = ParentForm()) {
        if (form != static_cast<void*>(this)) form->ForgetControl(this);
    }
    if (parent_ != nullptr) parent_->RemoveControl(this);
    parent_ = nullptr;
    DestroyHandle();
    font_->OnChange = nullptr;
}

// Negative sizes become 0: SetBounds(10, 10, -5, 20) on a 0x0 control stores width 0 and height
// 20, and since the height changed it runs Resize. A pure move skips Resize and OnResize.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    const bool resized = AWidth != width_ || AHeight != height_;
    Invalidate();
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    if (resized) Resize();
    UpdateWindowRect();
    Invalidate();
}

// Without a parent the alignment is only stored; SetParent aligns later.
void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_ != nullptr) parent_->AlignControls();
}

// Hiding a control under the mouse makes the form run its mouse-leave path first, then the form
// forgets the control. Only an aligned control makes its parent lay out again.
void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    Invalidate();
    visible_ = visible;
    if (handle_ != nullptr) win32::window::SetVisible(handle_, visible);
    if (!visible) {
        if (Forms::TCustomForm* form = ParentForm()) {
            // A control hidden under the mouse is left by it, as when the mouse moves off: what
            // it lit on entering goes dark.
            if (form != static_cast<void*>(this) && form->HoverControl() == this) form->MouseLeftWindow();
            if (form != static_cast<void*>(this)) form->ForgetControl(this);
        }
    }
    if (parent_ != nullptr && align_ != alNone) parent_->AlignControls();
    Invalidate();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (handle_ != nullptr) win32::window::SetEnabled(handle_, enabled);
    Invalidate();
}

// The control leaves its old form and parent before joining the new one. A handle that already
// exists is moved to the new parent's handle; otherwise one is made now that a parent exists.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("A control cannot be its own parent");
    Invalidate();
    if (parent_ != nullptr) {
        if (Forms::TCustomForm* form = ParentForm()) form->ForgetControl(this);
        parent_->RemoveControl(this);
    }
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->InsertControl(this);
        if (ParentFont) {
            // Assign fires the font's OnChange, which reaches FontChanged and clears ParentFont;
            // the saved value puts it back so the control keeps following its parent's font.
            const bool keep = ParentFont;
            font_->Assign(*parent_->Font);
            ParentFont = keep;
        }
        if (handle_ != nullptr)
            win32::window::SetParent(handle_, parent_->GetHandle());
        else
            HandleNeeded();
        if (align_ != alNone) parent_->AlignControls();
    }
    UpdateWindowRect();
    Invalidate();
}

// Equal text returns early, so WM_SETTEXT with the same text changes nothing. The handle's window
// text is updated as well, so a reader of the handle sees the new caption.
void TControl::SetText(AnsiString text) {
    if (text == text_) return;
    text_ = text;
    if (handle_ != nullptr) win32::window::SetText(handle_, text_.str());
    TextChanged();
    Invalidate();
}

// ParentColor is cleared only when the colour actually changes.
void TControl::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    ParentColor = false;
    Invalidate();
}

// A parentless control is showing whenever it is visible itself.
bool TControl::IsShowing() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void TControl::TextChanged() {}

// Any change makes the font this control's own and copies it to the children still following it.
// The child's Assign runs its own FontChanged, which clears its ParentFont and passes the font on
// to its children, so the flag is set back to true afterwards.
void TControl::FontChanged() {
    ParentFont = false;
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        for (int i = 0; i < container->ControlCount; ++i) {
            TControl* child = container->GetControl(i);
            if (child->ParentFont) {
                child->font_->Assign(*font_);
                child->ParentFont = true;
            }
        }
    }
    Invalidate();
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

// The point is decoded for every message but only means something for mouse messages; messages not
// handled here leave Result at 0.
void TControl::WndProc(TMessage& m) {
    const int x = MouseX(m.LParam), y = MouseY(m.LParam);
    switch (m.Msg) {
        case WM_LBUTTONDOWN:
            pressed_ = true;
            clicked_ = true;
            if (OnMouseDown) OnMouseDown(this, mbLeft, ssLeft, x, y);
            break;
        case WM_RBUTTONDOWN:
            if (OnMouseDown) OnMouseDown(this, mbRight, ssRight, x, y);
            break;
        case WM_LBUTTONUP: {
            // A click needs both flags: after the second press of a double click clicked_ is
            // false, so that release gives no OnClick. A release outside the client rectangle
            // gives no click but still runs OnMouseUp.
            const bool click = pressed_ && clicked_;
            pressed_ = clicked_ = false;
            // A copy: the click may free the control (its form closing with caFree is deferred,
            // but a handler may delete it).
            const TMouseEvent up = OnMouseUp;
            if (click && GetClientRect().Contains(x, y)) Click();
            if (up) up(this, mbLeft, 0, x, y);
            break;
        }
        case WM_RBUTTONUP:
            if (OnMouseUp) OnMouseUp(this, mbRight, 0, x, y);
            break;
        case WM_LBUTTONDBLCLK: {
            // The second press of a double click: held like a press, but its release is no
            // second click.
            pressed_ = true;
            clicked_ = false;
            const TMouseEvent down = OnMouseDown;
            DblClick();
            if (down) down(this, mbLeft, ssLeft | ssDouble, x, y);
            break;
        }
        case WM_MOUSEMOVE:
            // Only the left button is reported in the shift state of a move.
            if (OnMouseMove) OnMouseMove(this, static_cast<TShiftState>(m.WParam & MK_LBUTTON ? ssLeft : 0), x, y);
            break;
        case CM_MOUSEENTER:
            MouseEnter();
            break;
        case CM_MOUSELEAVE:
            MouseLeave();
            break;
        case WM_SETTEXT:
            // LParam points to zero-terminated text; Result 1 reports that it was set.
            SetText(AnsiString(reinterpret_cast<const char*>(m.LParam)));
            m.Result = 1;
            break;
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(m.LParam);
            const size_t max = static_cast<size_t>(m.WParam);
            if (buffer == nullptr || max == 0) break;
            // At most WParam - 1 characters plus the zero: text "Hello" with WParam 4 gives "Hel"
            // and Result 3. A null buffer or zero size leaves Result 0.
            const size_t n = std::min(static_cast<size_t>(text_.Length()), max - 1);
            std::memcpy(buffer, text_.c_str(), n);
            buffer[n] = '\0';
            m.Result = static_cast<intptr_t>(n);
            break;
        }
        case WM_GETTEXTLENGTH:
            m.Result = text_.Length();
            break;
        case QB_SHOWWINDOW:
            // Any show command other than SW_HIDE makes the control visible.
            SetVisible(static_cast<int>(m.WParam) != SW_HIDE);
            m.Result = 1;
            break;
        default:
            break;
    }
}

// Going through WindowProc lets a replaced procedure see the message; with WindowProc emptied it
// falls back to WndProc. Result starts at 0.
intptr_t TControl::Perform(unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    TMessage m;
    m.Msg = Msg;
    m.WParam = WParam;
    m.LParam = LParam;
    if (WindowProc)
        WindowProc(m);
    else
        WndProc(m);
    return m.Result;
}

void TControl::Click() {
    // A local copy keeps the handler alive while it runs, even if it reassigns OnClick or frees
    // the control.
    const TNotifyEvent handler = OnClick;
    if (handler) handler(this);
}

void TControl::DblClick() {
    const TNotifyEvent handler = OnDblClick;
    if (handler) handler(this);
}

// Does nothing off the main thread or for a control with no form peer (headless), and otherwise
// asks for the whole form to repaint.
void TControl::Invalidate() {
    if (!vcl::IsMainThread()) return;
    Forms::TCustomForm* form = ParentForm();
    if (form != nullptr && form->Peer() != nullptr) form->Peer()->Invalidate();
}

void TControl::PaintControl(TCanvas&) {}

// Right and bottom edges are outside: with width 10, x = 9 is in and x = 10 is out.
bool TControl::TakesMouseAt(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

void TControl::BringToFront() {
    if (parent_ != nullptr) parent_->ChildToFront(this);
    // For a form, bringing it to the front also activates its display peer.
    if (auto* form = dynamic_cast<Forms::TCustomForm*>(this); form != nullptr && form->Peer() != nullptr)
        form->Peer()->Activate();
}

void TControl::SendToBack() {
    if (parent_ != nullptr) parent_->ChildToBack(this);
}

// Adds each control's offset up to the first form, then that form's position and frame. Example:
// point (0, 0) of a control at (5, 6) on a panel at (10, 20) on a form at (100, 200) with a frame
// of (4, 30) gives (119, 256). Without a form it is only the sum of the offsets.
TPoint TControl::ClientToScreen(const TPoint& p) const {
    TPoint out = p;
    for (const TControl* c = this; c != nullptr; c = c->parent_) {
        if (auto* form = dynamic_cast<const Forms::TCustomForm*>(c)) {
            out.X += form->Left + form->FrameLeft();
            out.Y += form->Top + form->FrameTop();
            break;
        }
        out.X += c->left_;
        out.Y += c->top_;
    }
    return out;
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
    const TPoint origin = ClientToScreen(TPoint(0, 0));
    return TPoint(p.X - origin.X, p.Y - origin.Y);
}

Forms::TCustomForm* TControl::ParentForm() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_) {
        if (auto* form = dynamic_cast<const Forms::TCustomForm*>(c)) return const_cast<Forms::TCustomForm*>(form);
    }
    return nullptr;
}

// Const but may create the handle; stays null for a parentless control that is not a form.
HWND TControl::GetHandle() const {
    const_cast<TControl*>(this)->HandleNeeded();
    return handle_;
}

// Only a parentless form becomes a top-level window; any other parentless control gets no handle.
// The parent's handle is made first, recursively, and the callback routes every message through
// Perform. Text, enabled, visible and rectangle are copied onto the new handle.
void TControl::HandleNeeded() {
    if (handle_ != nullptr) return;
    const bool topLevel = dynamic_cast<Forms::TCustomForm*>(this) != nullptr && parent_ == nullptr;
    if (!topLevel && parent_ == nullptr) return;
    InstallWindowRunner();
    // A window of the process hears the machine's device changes from now on.
    if (topLevel) win32::window::ServeDeviceChanges();
    HWND parentHandle = topLevel ? nullptr : parent_->GetHandle();
    handle_ = win32::window::Register(ClassName().str(), parentHandle,
                                      [this](unsigned msg, uintptr_t w, intptr_t l) { return Perform(msg, w, l); });
    {
        std::lock_guard<std::mutex> lock(HandleMutex());
        HandleControls()[handle_] = this;
    }
    win32::window::SetText(handle_, text_.str());
    win32::window::SetEnabled(handle_, enabled_);
    win32::window::SetVisible(handle_, visible_);
    UpdateWindowRect();
}

// The map entry is erased before Unregister, so FindControl does not return this control for a
// handle being torn down.
void TControl::DestroyHandle() {
    if (handle_ == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(HandleMutex());
        HandleControls().erase(handle_);
    }
    win32::window::Unregister(handle_);
    handle_ = nullptr;
}

// Window rectangles are kept in screen coordinates, from ClientToScreen.
void TControl::UpdateWindowRect() {
    if (handle_ == nullptr) return;
    const TPoint origin = ClientToScreen(TPoint(0, 0));
    win32::window::SetRect(handle_, origin.X, origin.Y, origin.X + width_, origin.Y + height_);
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Each delete runs the child's ~TControl, which removes it from controls_ through RemoveControl,
// so the loop shrinks the list and ends. Every child is deleted, whoever its owner.
TWinControl::~TWinControl() {
    // Children without another owner go with their parent, as in the class library.
    while (!controls_.empty()) delete controls_.back();
}

TControl* TWinControl::GetControl(int index) const {
    if (index < 0 || index >= GetControlCount())
        throw EListError(Format("List index out of bounds (%d)", index));
    return controls_[static_cast<size_t>(index)];
}

// Null and duplicates are ignored, so a control appears at most once.
void TWinControl::InsertControl(TControl* control) {
    if (control == nullptr || std::find(controls_.begin(), controls_.end(), control) != controls_.end()) return;
    controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control) {
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it != controls_.end()) controls_.erase(it);
}

// A control that is not a child is ignored; otherwise the order changes and the form repaints.
void TWinControl::ChildToFront(TControl* control) {
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end()) return;
    controls_.erase(it);
    controls_.push_back(control);
    Invalidate();
}

void TWinControl::ChildToBack(TControl* control) {
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end()) return;
    controls_.erase(it);
    controls_.insert(controls_.begin(), control);
    Invalidate();
}

// Searches from the topmost child down, skipping hidden and disabled ones, and turns the point
// into the child's coordinates. A container is returned itself when none of its children take the
// point.
TControl* TWinControl::ControlAtPos(const TPoint& p) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible || !c->Enabled) continue;
        const TPoint local(p.X - c->Left, p.Y - c->Top);
        if (!c->TakesMouseAt(local.X, local.Y)) continue;
        if (auto* container = dynamic_cast<TWinControl*>(c)) {
            if (TControl* inner = container->ControlAtPos(local)) return inner;
        }
        return c;
    }
    return nullptr;
}

// Iterates over copies because SetBounds runs handlers that may change the list. Edge-aligned
// children take strips in list order, and every alClient child gets what remains. Example: client
// 200x100, an alTop child 20 high, then an alLeft child 50 wide: the top child gets (0, 0, 200,
// 20), the left one (0, 20, 50, 80) and a client child (50, 20, 150, 80).
void TWinControl::AlignControls() {
    TRect area = GetClientRect();
    for (TControl* c : std::vector<TControl*>(controls_)) {
        if (!c->Visible) continue;
        switch (c->Align) {
            case alTop:
                c->SetBounds(area.Left, area.Top, area.Width(), c->Height);
                area.Top += c->Height;
                break;
            case alBottom:
                c->SetBounds(area.Left, area.Bottom - c->Height, area.Width(), c->Height);
                area.Bottom -= c->Height;
                break;
            case alLeft:
                c->SetBounds(area.Left, area.Top, c->Width, area.Height());
                area.Left += c->Width;
                break;
            case alRight:
                c->SetBounds(area.Right - c->Width, area.Top, c->Width, area.Height());
                area.Right -= c->Width;
                break;
            default:
                break;
        }
    }
    for (TControl* c : std::vector<TControl*>(controls_))
        if (c->Visible && c->Align == alClient) c->SetBounds(area.Left, area.Top, area.Width(), area.Height());
}

void TWinControl::SetFocus() {
    if (Forms::TCustomForm* form = ParentForm()) form->FocusControl(this);
}

bool TWinControl::Focused() const {
    const Forms::TCustomForm* form = ParentForm();
    return form != nullptr && form->GetActiveControl() == this;
}

// Needs TabStop, enabled and every parent visible.
bool TWinControl::CanFocus() const { return IsShowing() && enabled_ && TabStop; }

void TWinControl::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_KEYDOWN:
        // Key messages never reach TControl::WndProc. Result is 1 unless a handler set the key to
        // 0; WM_KEYUP and WM_CHAR leave Result at 0.
        case WM_SYSKEYDOWN: {
            unsigned short key = static_cast<unsigned short>(m.WParam);
            KeyDown(key, g_keyShift);
            m.Result = key == 0 ? 0 : 1;
            return;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            unsigned short key = static_cast<unsigned short>(m.WParam);
            KeyUp(key, g_keyShift);
            return;
        }
        case WM_CHAR: {
            char key = static_cast<char>(m.WParam);
            KeyPress(key);
            return;
        }
        case WM_SETFOCUS:
            if (OnEnter) OnEnter(this);
            return;
        case WM_KILLFOCUS:
            if (OnExit) OnExit(this);
            return;
        default:
            TControl::WndProc(m);
    }
}

void TWinControl::KeyDown(unsigned short& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(unsigned short& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    const int oldW = GetClientWidth(), oldH = GetClientHeight();
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Children are laid out again only when the client size changed; a pure move keeps the layout.
    if (GetClientWidth() != oldW || GetClientHeight() != oldH) AlignControls();
    UpdateWindowRect();
}

void TWinControl::PaintControl(TCanvas& canvas) {
    canvas.Brush->Color = color_;
    canvas.Brush->Style = bsSolid;
    canvas.FillRect(GetClientRect());
}

void TWinControl::UpdateWindowRect() {
    TControl::UpdateWindowRect();
    for (TControl* c : controls_) c->UpdateWindowRect();
}

// ---- TGraphicControl, TCustomControl ----

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), Canvas(new TCanvas), canvas_(Canvas) {}
TGraphicControl::~TGraphicControl() = default;

// The control's Canvas borrows the painting device only while Paint runs and is left without a
// device afterwards, so drawing on it outside Paint reaches no device.
void TGraphicControl::PaintControl(TCanvas& canvas) {
    canvas_->SetDevice(canvas.Device(), canvas.OriginX(), canvas.OriginY());
    canvas_->Font->Assign(*Font);
    Paint();
    canvas_->SetDevice(nullptr, 0, 0);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), Canvas(new TCanvas), canvas_(Canvas) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintControl(TCanvas& canvas) {
    canvas_->SetDevice(canvas.Device(), canvas.OriginX(), canvas.OriginY());
    canvas_->Font->Assign(*Font);
    canvas_->Brush->Color = color_;
    Paint();
    canvas_->SetDevice(nullptr, 0, 0);
}

// Each control is clipped to its client area, and its visible children are painted in list order
// (bottom first) at their offsets; the control passed in is painted even if hidden. Then a
// container's PaintOverChildren runs, clipped to its whole Width and Height.
void PaintTree(TControl* control, Graphics::detail::PaintDevice& device, int originX, int originY) {
    if (control == nullptr) return;
    device.PushClip(TRect(originX, originY, originX + control->ClientWidth, originY + control->ClientHeight));
    TCanvas canvas(&device, originX, originY);
    control->PaintControl(canvas);
    if (auto* container = dynamic_cast<TWinControl*>(control)) {
        for (int i = 0; i < container->ControlCount; ++i) {
            TControl* child = container->GetControl(i);
            if (!child->Visible) continue;
            PaintTree(child, device, originX + child->Left, originY + child->Top);
        }
    }
    device.PopClip();
    if (auto* container = dynamic_cast<TWinControl*>(control)) {
        // Over the children, in the whole rectangle (a scroll bar beside the client area).
        device.PushClip(TRect(originX, originY, originX + control->Width, originY + control->Height));
        TCanvas over(&device, originX, originY);
        container->PaintOverChildren(over);
        device.PopClip();
    }
}

}  // namespace Controls
