/*
 * Draws a combo box into its own bitmap and shows its drop-down list in a pop-up. Changes call
 * NeedPaint, which marks the face stale and invalidates. Face then sends WM_PAINT to the box,
 * whose WndProc case draws the look with PaintOwnFace, and PaintControl copies that bitmap to the
 * screen. Opening the list creates a ListPopup that asks the box for its size, painting, mouse and
 * keys; each row is drawn through WM_DRAWITEM for owner-draw styles and through DrawItemDefault
 * otherwise. Choice changes are sent to the box itself as WM_COMMAND notifications, which WndProc
 * turns into OnChange, OnDropDown and OnCloseUp.
 */
#include "platform/vcl/ComboBox.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/CustomForm.h"
#include "platform/vcl/TextLayout.h"
#include "platform/win32/win32.h"

namespace Stdctrls {

namespace {
constexpr size_t kItemTextLimit = 127;  // characters LB_GETTEXT copies, before the final zero
constexpr int kButtonWidth = 17;
constexpr intptr_t kListError = -1;     // LB_ERR, CB_ERR
}  // namespace

// The open list on the display: a pop-up below the box that paints the items and takes the
// mouse; a click outside or Escape closes it without a choice.
class TComboBox::ListPopup final : public vcl::PopupClient {
public:
    explicit ListPopup(TComboBox& box) : box_(box) {}
    void Open() {
        vcl::Display* display = vcl::TheDisplay();
        Forms::TCustomForm* form = box_.ParentForm();
        // Without a display, a parent form or that form's peer, no pop-up appears; peer_ stays
        // empty and Invalidate does nothing.
        if (display == nullptr || form == nullptr || form->Peer() == nullptr) return;
        // The pop-up's top left corner is the box's bottom left corner, in screen coordinates.
        const TPoint at = box_.ClientToScreen(TPoint(0, box_.Height));
        peer_ = display->ShowPopup(*this, at.X, at.Y, true);
    }
    void Invalidate() {
        if (peer_) peer_->Invalidate();
    }
    TSize PopupSize() override { return box_.ListSize(); }
    void PaintPopup(TCanvas& canvas) override { box_.PaintList(canvas); }
    void PopupMouseMove(int x, int y) override {
        // ListItemAt gives -1 on the frame and below the rows, and then the hot row stays as it
        // was.
        const int item = box_.ListItemAt(x, y);
        if (item >= 0) box_.SetListHotItem(item);
    }
    void PopupClick(int x, int y) override {
        const int item = box_.ListItemAt(x, y);
        if (item >= 0) box_.ChooseItem(item);
    }
    void PopupKey(unsigned short key) override {
        // KeyDown takes the key by reference, so it is handed a copy.
        unsigned short k = key;
        box_.KeyDown(k, 0);
    }
    // Closes the list, which frees this pop-up: nothing of it is used afterwards.
    void PopupDismissed() override { box_.SetDroppedDown(false); }

private:
    TComboBox& box_;
    std::unique_ptr<vcl::PopupPeer> peer_;
};

TComboBox::TComboBox(TComponent* AOwner) : TComboBox(AOwner, new TBitmap) {}

TComboBox::TComboBox(TComponent* AOwner, TBitmap* face)
    : TWinControl(AOwner), Items(new TStringList), Canvas(face->Canvas), items_(Items), face_(face) {
    TabStop = true;
    color_ = clWindow;
    width_ = 145;
    height_ = 21;
    // The face starts at the default size of 145 by 21.
    face_->SetSize(width_, height_);
    Canvas->Font->Assign(*Font);
    items_->OnChange = [this] { ItemsChanged(); };
    // The box's own drawing runs with painting_ set, so only drawing from outside reaches the
    // lines below.
    face_->OnChange = [this](TObject*) {
        // Drawn on from outside its WM_PAINT: that look stands until the box changes again.
        if (painting_) return;
        needsPaint_ = false;
        Invalidate();
    };
}

TComboBox::~TComboBox() {
    // The pop-up refers to this box, so it is destroyed first. The change handlers capture this,
    // so they are cleared, and a later change of the list or bitmap does not reach a destroyed
    // box.
    popup_.reset();
    items_->OnChange = nullptr;
    face_->OnChange = nullptr;
}

void TComboBox::SetStyle(TComboBoxStyle style) {
    if (style == style_) return;
    style_ = style;
    NeedPaint();
}

void TComboBox::SetItemHeight(int height) {
    if (height <= 0 || height == itemHeight_) return;
    itemHeight_ = height;
    // Only the open list uses the item height, so only the pop-up is repainted.
    if (popup_) popup_->Invalidate();
}

void TComboBox::SetItemIndex(int index) {
    // An index outside -1..Count-1 becomes -1: with 3 items, index 5 clears the choice.
    if (index < -1 || index >= Items->Count) index = -1;
    if (index == itemIndex_) return;
    itemIndex_ = index;
    // The text follows the chosen item, and is empty when no item is chosen.
    const AnsiString text = index >= 0 ? Items->Get(index) : AnsiString();
    if (text != text_) SetText(text);
    NeedPaint();
}

void TComboBox::ItemsChanged() {
    // The choice stays on its index while it exists (as the system's list keeps its selection
    // when items are added after it); a list emptied below it loses it.
    if (itemIndex_ >= Items->Count) {
        itemIndex_ = -1;
        SetText(AnsiString());
    } else if (itemIndex_ >= 0 && Items->Get(itemIndex_) != text_) {
        SetText(Items->Get(itemIndex_));
    }
    // hot_ is pulled back to the last item left; an empty list makes it -1.
    if (hot_ >= Items->Count) hot_ = Items->Count - 1;
    // top_ is clamped so the open list shows no empty rows at its end: with 10 items, 8 visible
    // rows and top_ 5, top_ becomes 2.
    top_ = std::max(0, std::min(top_, Items->Count - VisibleRows()));
    NeedPaint();
    if (popup_) popup_->Invalidate();
}

void TComboBox::NeedPaint() {
    needsPaint_ = true;
    Invalidate();
}

void TComboBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // The face is resized only when the size really changed. painting_ is held so that the
    // bitmap's change notice from SetSize is not taken for outside drawing.
    if (face_->Width != width_ || face_->Height != height_) {
        painting_ = true;
        face_->SetSize(width_, height_);
        painting_ = false;
        NeedPaint();
    }
}

void TComboBox::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    // An open list is closed before the box is disabled.
    if (!enabled) SetDroppedDown(false);
    TWinControl::SetEnabled(enabled);
    NeedPaint();
}

// Focus needs the box to be showing and enabled.
bool TComboBox::CanFocus() const { return IsShowing() && enabled_; }

void TComboBox::FontChanged() {
    TWinControl::FontChanged();
    // Canvas holds its own font, so it is assigned again on every font change.
    Canvas->Font->Assign(*Font);
    NeedPaint();
}

void TComboBox::TextChanged() { NeedPaint(); }

void TComboBox::FaceChanged() {
    // An outside change to the face needs only a new screen copy, not a new paint.
    if (!painting_) Invalidate();
}

const TBitmap& TComboBox::Face() {
    // The face is repainted at most once per NeedPaint, and never from inside a paint that is
    // already running.
    if (needsPaint_ && !painting_) {
        needsPaint_ = false;
        painting_ = true;
        struct Reset {
            bool& flag;
            // Reset clears painting_ even when WM_PAINT throws.
            ~Reset() { flag = false; }
        } reset{painting_};
        // WM_PAINT goes through WndProc, where PaintOwnFace draws on Canvas, the face's canvas.
        Perform(WM_PAINT);
    }
    return *face_;
}

void TComboBox::PaintControl(TCanvas& canvas) {
    const TBitmap& face = Face();
    canvas.Draw(0, 0, const_cast<TBitmap*>(&face));
}

// The box's own look: a light field with a frame, the chosen item's text and the drop button.
void TComboBox::PaintOwnFace() {
    TCanvas& c = *Canvas;
    const int w = width_, h = height_;
    c.Pen->Style = psSolid;
    c.Pen->Width = 1;
    c.Brush->Style = bsSolid;
    c.Brush->Color = enabled_ ? color_ : clBtnFace;
    c.FillRect(TRect(0, 0, w, h));
    // The frame colour shows whether the box has the focus.
    c.Brush->Color = TColor(Focused() ? 0xD77800 : 0x7A7A7A);
    c.FrameRect(TRect(0, 0, w, h));
    // The drop button: a small triangle pointing down.
    const int bx = w - kButtonWidth, cy = h / 2;
    c.Pen->Color = TColor(enabled_ ? 0x404040 : 0xA0A0A0);
    c.Brush->Color = c.Pen->Color;
    c.Polygon(std::vector<TPoint>{TPoint(bx + 4, cy - 2), TPoint(bx + 12, cy - 2), TPoint(bx + 8, cy + 2)});
    if (itemIndex_ >= 0) {
        c.Font->Assign(*Font);
        c.Font->Color = enabled_ ? Font->Color : clGrayText;
        c.Brush->Style = bsClear;
        const std::string text = Items->Get(itemIndex_).str();
        const int th = vcl::Metrics().Line(*c.Font, text).height;
        c.TextRect(TRect(2, 1, bx - 1, h - 1), 4, (h - th) / 2, text);
    }
}

// There is at least one row, even for an empty list or a DropDownCount below 1, and never more
// rows than items: 3 items with DropDownCount 8 give 3 rows.
int TComboBox::VisibleRows() const { return std::max(1, std::min(Items->GetCount(), std::max(1, DropDownCount))); }

TSize TComboBox::ListSize() const {
    TSize size;
    size.cx = width_;
    // The two extra pixels leave room for the one-pixel frame above and below the rows.
    size.cy = VisibleRows() * itemHeight_ + 2;
    return size;
}

int TComboBox::ListItemAt(int x, int y) const {
    // Rows start below the top frame line: with itemHeight 16, y 20 falls in row 1, which is item
    // top_ + 1.
    if (x < 0 || x >= width_ || y < 1) return -1;
    const int row = (y - 1) / itemHeight_;
    if (row >= VisibleRows()) return -1;
    const int item = top_ + row;
    return item < Items->Count ? item : -1;
}

void TComboBox::SetListHotItem(int index) {
    // An index out of range, or the current one, changes nothing.
    if (index < -1 || index >= Items->Count || index == hot_) return;
    hot_ = index;
    if (hot_ >= 0) {
        if (hot_ < top_) top_ = hot_;
        // The list scrolls just enough to show the hot item: with 8 rows, top_ 0 and hot item 10,
        // top_ becomes 3 and rows 3 to 10 show.
        if (hot_ >= top_ + VisibleRows()) top_ = hot_ - VisibleRows() + 1;
    }
    if (popup_) popup_->Invalidate();
}

void TComboBox::PaintList(TCanvas& canvas) {
    const TSize size = ListSize();
    canvas.Brush->Style = bsSolid;
    canvas.Brush->Color = clWindow;
    canvas.FillRect(TRect(0, 0, size.cx, size.cy));
    const HDC dc = canvas.Handle;
    const int rows = VisibleRows();
    // The scroll mark appears only when not all items fit, and it narrows each row by 5 pixels.
    const int scroll = Items->Count > rows ? 5 : 0;  // a thin scroll mark on the right
    for (int row = 0; row < rows && top_ + row < Items->Count; ++row) {
        const int item = top_ + row;
        const bool selected = item == hot_;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.itemID = static_cast<UINT>(item);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = selected ? (ODS_SELECTED | ODS_FOCUS) : 0;
        dis.hwndItem = GetHandle();
        dis.hDC = dc;
        dis.rcItem = RECT{1, 1 + row * itemHeight_, size.cx - 1 - scroll, 1 + (row + 1) * itemHeight_};
        // The DC's text and background colours are set for each row, for owner-draw code that
        // draws straight on hDC.
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(selected ? clHighlightText : clWindowText)));
        SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(selected ? clHighlight : clWindow)));
        SetBkMode(dc, OPAQUE);
        // The clip keeps each row's drawing inside its own rectangle.
        canvas.PushClipRect(TRect(dis.rcItem.left, dis.rcItem.top, dis.rcItem.right, dis.rcItem.bottom));
        // For owner-draw styles WM_DRAWITEM is sent to the box, and WndProc's case for it calls
        // DrawItemDefault with the same rectangle and state.
        if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable)
            Perform(WM_DRAWITEM, 0, reinterpret_cast<intptr_t>(&dis));
        else
            DrawItemDefault(item, TRect(dis.rcItem.left, dis.rcItem.top, dis.rcItem.right, dis.rcItem.bottom),
                            dis.itemState, dc);
        canvas.PopClipRect();
    }
    if (scroll > 0) {
        const int track = size.cy - 2;
        // The thumb's length follows the visible share of the list, at least 8 pixels, and its
        // place follows top_. With 32 items, 8 rows and height 16, the track is 128 and the thumb
        // 32, and top_ 24 puts the thumb at 96, ending on the bottom frame line.
        const int thumb = std::max(8, track * rows / Items->Count);
        const int at = (track - thumb) * top_ / std::max(1, Items->Count - rows);
        canvas.Brush->Color = TColor(0xE8E8E8);
        canvas.FillRect(TRect(size.cx - 1 - scroll, 1, size.cx - 1, size.cy - 1));
        canvas.Brush->Color = TColor(0xA0A0A0);
        canvas.FillRect(TRect(size.cx - scroll, 1 + at, size.cx - 2, 1 + at + thumb));
    }
    canvas.Brush->Color = TColor(0x7A7A7A);
    canvas.FrameRect(TRect(0, 0, size.cx, size.cy));
}

void TComboBox::DrawItemDefault(int index, const TRect& r, unsigned state, HDC dc) {
    // Each system state flag becomes one TOwnerDrawState bit: odSelected, odFocused or
    // odComboBoxEdit.
    TOwnerDrawState s = 0;
    if (state & ODS_SELECTED) s |= 1u << odSelected;
    if (state & ODS_FOCUS) s |= 1u << odFocused;
    if (state & ODS_COMBOBOXEDIT) s |= 1u << odComboBoxEdit;
    // The handler and the own look draw on Canvas, pointed at the list for the while.
    Graphics::detail::PaintDevice* device = Canvas->Device();
    const int ox = Canvas->OriginX(), oy = Canvas->OriginY();
    Canvas->Handle = dc;
    Canvas->Brush->Style = bsSolid;
    Canvas->Brush->Color = (state & ODS_SELECTED) ? clHighlight : clWindow;
    Canvas->Font->Assign(*Font);
    Canvas->Font->Color = (state & ODS_SELECTED) ? clHighlightText : clWindowText;
    // An OnDrawItem handler replaces the default fill and text, drawing with the brush and font
    // colours set above.
    if (OnDrawItem) {
        OnDrawItem(this, index, r, s);
    } else {
        Canvas->FillRect(r);
        const std::string text = Items->Get(index).str();
        const int th = vcl::Metrics().Line(*Canvas->Font, text).height;
        Canvas->Brush->Style = bsClear;
        Canvas->TextRect(r, r.Left + 3, r.Top + (r.Height() - th) / 2, text);
    }
    // painting_ is held while Canvas returns to the face, so the face's change handler returns
    // early if the restore raises it; the earlier value is kept for calls made from inside a
    // paint.
    const bool was = painting_;
    painting_ = true;
    Canvas->SetDevice(device, ox, oy);
    // The font is reset because the item colours above changed it.
    Canvas->Font->Assign(*Font);
    painting_ = was;
}

size_t TComboBox::CopyItemText(int index, char* buffer, size_t capacity) const {
    const std::string text = Items->Get(index).str();
    // At most capacity characters are copied, followed by a zero, so the buffer must hold capacity
    // + 1 bytes; the result counts the characters copied, without the zero.
    const size_t n = std::min(text.size(), capacity);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

void TComboBox::WndProc(TMessage& m) {
    // For the list messages, WParam carries the item index.
    const int index = static_cast<int>(m.WParam);
    switch (m.Msg) {
        case WM_PAINT: {
            const bool was = painting_;
            painting_ = true;
            // painting_ marks these drawing calls as the box's own.
            PaintOwnFace();
            painting_ = was;
            m.Result = 0;
            return;
        }
        case WM_ERASEBKGND:
            // The nonzero result marks the background as handled; the face covers the whole
            // control.
            m.Result = 1;
            return;
        case WM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
            // An item number beyond the list draws nothing but is still answered with 1.
            if (dis != nullptr && static_cast<int>(dis->itemID) < Items->Count)
                DrawItemDefault(static_cast<int>(dis->itemID),
                                TRect(dis->rcItem.left, dis->rcItem.top, dis->rcItem.right, dis->rcItem.bottom),
                                dis->itemState, dis->hDC);
            m.Result = 1;
            return;
        }
        case WM_COMMAND:
            // The high word of WParam holds the notification code, as the box's own Perform calls
            // send it.
            switch (static_cast<unsigned>((m.WParam >> 16) & 0xFFFF)) {
                case CBN_SELCHANGE: Change(); break;
                case CBN_DROPDOWN:
                    if (OnDropDown) OnDropDown(this);
                    break;
                case CBN_CLOSEUP:
                    if (OnCloseUp) OnCloseUp(this);
                    break;
                default: break;
            }
            m.Result = 0;
            return;
        case LB_GETTEXT:
        case CB_GETLBTEXT:
            if (index < 0 || index >= Items->Count || m.LParam == 0) {
                m.Result = kListError;
                return;
            }
            // At most 127 characters are copied: a 200-character item yields 127, while
            // LB_GETTEXTLEN reports 200.
            m.Result = static_cast<intptr_t>(CopyItemText(index, reinterpret_cast<char*>(m.LParam), kItemTextLimit));
            return;
        case LB_GETTEXTLEN:
        case CB_GETLBTEXTLEN:
            m.Result = index < 0 || index >= Items->Count ? kListError : Items->Get(index).Length();
            return;
        case LB_GETCOUNT:
        case CB_GETCOUNT:
            m.Result = Items->Count;
            return;
        case CB_GETCURSEL:
            m.Result = itemIndex_;
            return;
        case CB_SETCURSEL:
            SetItemIndex(index);
            // A rejected index reports CB_ERR: with 3 items, index 5 clears the choice and returns
            // -1.
            m.Result = itemIndex_ == index ? index : kListError;
            return;
        case CB_SHOWDROPDOWN:
            SetDroppedDown(m.WParam != 0);
            m.Result = 1;
            return;
        case CB_GETDROPPEDSTATE:
            m.Result = dropped_ ? 1 : 0;
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:  // the second press of a double click drops the list as a press does
            TWinControl::WndProc(m);
            // Each press toggles the list; on a disabled box the list does not drop down.
            if (enabled_) SetDroppedDown(!dropped_);
            return;
        case WM_KILLFOCUS:
            // Losing focus closes the list and repaints the frame in its unfocused colour.
            SetDroppedDown(false);
            TWinControl::WndProc(m);
            NeedPaint();
            return;
        case WM_SETFOCUS:
            TWinControl::WndProc(m);
            // The frame is repainted in its focused colour.
            NeedPaint();
            return;
        default:
            TWinControl::WndProc(m);
    }
}

void TComboBox::SetDroppedDown(bool dropped) {
    if (dropped == dropped_) return;
    // The list does not open on a disabled box or on an empty list.
    if (dropped && (!enabled_ || Items->Count == 0)) return;
    dropped_ = dropped;
    if (dropped) {
        hot_ = itemIndex_;
        top_ = 0;
        // The hot row starts on the chosen item, scrolled into view: with 8 rows and item 12
        // chosen, top_ becomes 5.
        if (hot_ >= VisibleRows()) top_ = hot_ - VisibleRows() + 1;
        Perform(WM_COMMAND, static_cast<uintptr_t>(CBN_DROPDOWN) << 16, reinterpret_cast<intptr_t>(GetHandle()));
        // An OnDropDown handler that closed the list again ends the opening here, before any
        // pop-up is made.
        if (!dropped_) return;
        popup_ = std::make_unique<ListPopup>(*this);
        popup_->Open();
    } else {
        // The pop-up is gone and hot_ cleared before OnCloseUp runs.
        popup_.reset();
        hot_ = -1;
        Perform(WM_COMMAND, static_cast<uintptr_t>(CBN_CLOSEUP) << 16, reinterpret_cast<intptr_t>(GetHandle()));
    }
}

void TComboBox::ChooseItem(int index) {
    if (index < 0 || index >= Items->Count) return;
    SetDroppedDown(false);
    // Choosing the item that is already chosen only closes the list; no change is reported.
    if (index == itemIndex_) return;
    SetItemIndex(index);
    Perform(WM_COMMAND, static_cast<uintptr_t>(CBN_SELCHANGE) << 16, reinterpret_cast<intptr_t>(GetHandle()));
}

void TComboBox::SelectBy(int step) {
    if (Items->Count == 0) return;
    if (dropped_) {
        // While the list is open, only the hot row moves; the choice waits for Enter or a click.
        SetListHotItem(std::clamp(hot_ < 0 ? 0 : hot_ + step, 0, Items->GetCount() - 1));
        return;
    }
    // Steps stop at the ends of the list: in a list of 5, a step of 8 from item 2 lands on item 4.
    // Without a choice the first item is taken.
    const int next = std::clamp(itemIndex_ < 0 ? 0 : itemIndex_ + step, 0, Items->GetCount() - 1);
    if (next == itemIndex_) return;
    SetItemIndex(next);
    Perform(WM_COMMAND, static_cast<uintptr_t>(CBN_SELCHANGE) << 16, reinterpret_cast<intptr_t>(GetHandle()));
}

void TComboBox::KeyDown(unsigned short& Key, TShiftState Shift) {
    TWinControl::KeyDown(Key, Shift);
    switch (Key) {
        case VK_DOWN:
            // Alt+Down toggles the list, as F4 does.
            if (Shift & ssAlt)
                SetDroppedDown(!dropped_);
            else
                SelectBy(1);
            break;
        case VK_UP: SelectBy(-1); break;
        case VK_NEXT: SelectBy(VisibleRows()); break;
        case VK_PRIOR: SelectBy(-VisibleRows()); break;
        // From a chosen item, Home and End step by the whole count, which the clamp pins to the
        // first or last item.
        case VK_HOME: SelectBy(-Items->Count); break;
        case VK_END: SelectBy(Items->Count); break;
        case VK_F4: SetDroppedDown(!dropped_); break;
        case VK_RETURN:
            // Enter acts only on an open list: it chooses the hot item, or closes the list without
            // a choice.
            if (dropped_) {
                if (hot_ >= 0)
                    ChooseItem(hot_);
                else
                    SetDroppedDown(false);
            }
            break;
        case VK_ESCAPE: SetDroppedDown(false); break;
        default: return;
    }
}

void TComboBox::Change() {
    // Reached through the CBN_SELCHANGE notification that WndProc handles.
    if (OnChange) OnChange(this);
}

}  // namespace Stdctrls
