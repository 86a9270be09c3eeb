/*
 * Builds menus from TMenuItem nodes whose child lists and parent links are kept in step: an item
 * belongs to at most one parent, and removing, clearing or destroying either side unlinks the
 * other without deleting it. TPopupMenu lays out the root item's visible children top to bottom
 * from y = 2; MenuSize, ItemAt and PaintMenu each repeat that same walk, so row geometry must
 * change in all three together. The private Window forwards the display's pop-up callbacks to the
 * menu. Popup creates that window and CloseMenu destroys it.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>

#include "platform/vcl/TextLayout.h"

namespace Menus {

namespace {
constexpr int kItemHeight = 26;
constexpr int kLineHeight = 9;
constexpr int kIconColumn = 30;
constexpr TColor kMenuBack = 0x2A1A0F;     // the skin's dark blue
constexpr TColor kMenuFrame = 0x7A5530;
constexpr TColor kMenuHot = 0x8A5A2A;
constexpr TColor kMenuText = 0xF5EEE8;
constexpr TColor kMenuGrey = 0x8C7A6A;
}  // namespace

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Unlinks itself from its parent so the parent's list keeps no pointer to it; the children are
// left alive, only parentless.
TMenuItem::~TMenuItem() {
    if (parent_ != nullptr) parent_->Remove(this);
    for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TMenuItem::Add(TMenuItem* item) { Insert(GetCount(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (item == nullptr || item == this) return;
    // An item sits in one parent at a time, so it leaves its old one first.
    if (item->parent_ != nullptr) item->parent_->Remove(item);
    // With three items an index of -5 becomes 0 and 99 becomes 3, an append.
    index = std::clamp(index, 0, GetCount());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
}

void TMenuItem::Clear() {
    for (TMenuItem* item : items_) item->parent_ = nullptr;
    items_.clear();
}

TMenuItem* TMenuItem::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", index));
    return items_[static_cast<size_t>(index)];
}

void TMenuItem::Click() {
    if (!Enabled) return;
    // Copied before the call, so the handler that runs is the one set when the click began even if
    // it reassigns OnClick.
    const TNotifyEvent handler = OnClick;
    if (handler) handler(this);
}

// ---- TPopupMenu ----

// The menu on the display: a pop-up that paints the menu and passes the mouse on.
class TPopupMenu::Window final : public vcl::PopupClient {
public:
    explicit Window(TPopupMenu& menu) : menu_(menu) {}
    void Open(int x, int y) {
        if (vcl::Display* display = vcl::TheDisplay()) peer_ = display->ShowPopup(*this, x, y, true);
    }
    void Invalidate() {
        if (peer_) peer_->Invalidate();
    }
    TSize PopupSize() override { return menu_.MenuSize(); }
    void PaintPopup(TCanvas& canvas) override { menu_.PaintMenu(canvas); }
    void PopupMouseMove(int x, int y) override { menu_.SetHotItem(menu_.ItemAt(x, y)); }
    void PopupClick(int x, int y) override {
        if (TMenuItem* item = menu_.ItemAt(x, y)) menu_.ChooseItem(item);
    }
    void PopupKey(unsigned short key) override {
        std::vector<TMenuItem*> items = menu_.ShownItems();
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](TMenuItem* i) { return i->IsLine() || !i->Enabled; }),
                    items.end());
        if (items.empty()) return;
        auto it = std::find(items.begin(), items.end(), menu_.HotItem());
        // With no hot item at is -1, so Down picks the first item and Up the last; Down from the
        // last, e.g. at 2 of 3, wraps to (2+1)%3 = 0.
        const int at = it == items.end() ? -1 : static_cast<int>(it - items.begin());
        const int n = static_cast<int>(items.size());
        if (key == 0x28) menu_.SetHotItem(items[static_cast<size_t>((at + 1) % n)]);              // VK_DOWN
        if (key == 0x26) menu_.SetHotItem(items[static_cast<size_t>(at <= 0 ? n - 1 : at - 1)]);  // VK_UP
        if (key == 0x0D && menu_.HotItem() != nullptr) menu_.ChooseItem(menu_.HotItem());        // VK_RETURN
    }
    // Closes the menu, which frees this window: nothing of it is used afterwards.
    void PopupDismissed() override { menu_.CloseMenu(); }

private:
    TPopupMenu& menu_;
    // Stays null when there is no display, which makes Invalidate do nothing.
    std::unique_ptr<vcl::PopupPeer> peer_;
};

TPopupMenu::TPopupMenu(TComponent* AOwner)
    : TComponent(AOwner), Items(new TMenuItem(nullptr)), Font(new TFont), root_(Items), font_(Font) {
    Font->Name = "Segoe UI";
    Font->Height = -12;
    Font->Color = kMenuText;
}

// Drops the pop-up without CloseMenu, so OnClose does not run while the menu is destroyed.
TPopupMenu::~TPopupMenu() { window_.reset(); }

void TPopupMenu::Popup(int X, int Y) {
    // An open menu is closed first, with its OnClose; OnPopup then runs before the window is made,
    // so item changes it makes are what is shown.
    CloseMenu();
    if (OnPopup) OnPopup(this);
    open_ = true;
    hot_ = nullptr;
    window_ = std::make_unique<Window>(*this);
    window_->Open(X, Y);
}

void TPopupMenu::CloseMenu() {
    // The guard makes OnClose run once per opening; a second close does nothing.
    if (!open_) return;
    open_ = false;
    hot_ = nullptr;
    window_.reset();
    if (OnClose) OnClose(this);
}

void TPopupMenu::ChooseItem(TMenuItem* item) {
    if (item == nullptr || !item->Enabled || item->IsLine()) return;
    // Closes before OnClick, so the handler runs with the menu closed and its window gone, and may
    // open it again.
    CloseMenu();
    item->Click();
}

std::vector<TMenuItem*> TPopupMenu::ShownItems() const {
    std::vector<TMenuItem*> out;
    // Only the root's direct children are listed; sub-items of an item are not shown.
    for (int i = 0; i < Items->GetCount(); ++i)
        if (Items->GetItem(i)->Visible) out.push_back(Items->GetItem(i));
    return out;
}

int TPopupMenu::RowHeight(const TMenuItem* item) const { return item->IsLine() ? kLineHeight : kItemHeight; }

TSize TPopupMenu::MenuSize() const {
    TSize size;
    // Two items and a separator give height 2+26+9+26 = 63 and cy 65; a widest caption of 50 gives
    // 30+50+28 = 108, raised to the minimum 140.
    int width = 0, height = 2;
    for (TMenuItem* item : ShownItems()) {
        height += RowHeight(item);
        if (!item->IsLine()) width = std::max(width, vcl::Metrics().Width(*Font, item->Caption.str()));
    }
    size.cx = std::max(140, kIconColumn + width + 28);
    size.cy = height + 2;
    return size;
}

TMenuItem* TPopupMenu::ItemAt(int x, int y) const {
    const TSize size = MenuSize();
    if (x < 0 || x >= size.cx) return nullptr;
    int top = 2;
    for (TMenuItem* item : ShownItems()) {
        const int h = RowHeight(item);
        // A separator's row hits nothing, so it can be neither lit nor chosen; a y in the margins
        // falls through to null.
        if (y >= top && y < top + h) return item->IsLine() ? nullptr : item;
        top += h;
    }
    return nullptr;
}

void TPopupMenu::SetHotItem(TMenuItem* item) {
    if (item == hot_) return;
    hot_ = item;
    if (window_) window_->Invalidate();
}

void TPopupMenu::PaintMenu(TCanvas& canvas) {
    const TSize size = MenuSize();
    canvas.Pen->Style = psSolid;
    canvas.Pen->Width = 1;
    canvas.Brush->Style = bsSolid;
    canvas.Brush->Color = kMenuBack;
    canvas.FillRect(TRect(0, 0, size.cx, size.cy));
    canvas.Brush->Color = kMenuFrame;
    canvas.FrameRect(TRect(0, 0, size.cx, size.cy));
    int top = 2;
    for (TMenuItem* item : ShownItems()) {
        const int h = RowHeight(item);
        if (item->IsLine()) {
            canvas.Brush->Color = kMenuFrame;
            canvas.FillRect(TRect(kIconColumn, top + h / 2, size.cx - 6, top + h / 2 + 1));
            top += h;
            continue;
        }
        // Disabled items never show the highlight, even when hot.
        if (item == hot_ && item->Enabled) {
            canvas.Brush->Color = kMenuHot;
            canvas.FillRect(TRect(2, top, size.cx - 2, top + h));
        }
        const int iconTop = top + (h - 16) / 2;
        if (Images != nullptr && item->ImageIndex >= 0 && item->ImageIndex < Images->Count) {
            // Centred in the icon column, e.g. a 16-wide image at x = (30-16)/2 = 7, and drawn
            // grey for a disabled item; a check mark shows only when no image does.
            Images->Draw(&canvas, (kIconColumn - Images->Width) / 2, top + (h - Images->Height) / 2, item->ImageIndex,
                         item->Enabled);
        } else if (item->Checked) {
            canvas.Pen->Color = kMenuText;
            canvas.Pen->Width = 2;
            canvas.MoveTo(9, iconTop + 8);
            canvas.LineTo(13, iconTop + 12);
            canvas.LineTo(21, iconTop + 4);
            canvas.Pen->Width = 1;
        }
        canvas.Font->Assign(*Font);
        if (!item->Enabled) canvas.Font->Color = kMenuGrey;
        // A clear brush keeps the text from painting a background over the highlight; it goes back
        // to solid for the next row's fills.
        canvas.Brush->Style = bsClear;
        const std::string text = item->Caption.str();
        const int th = vcl::Metrics().Line(*canvas.Font, text).height;
        canvas.TextOut(kIconColumn + 6, top + (h - th) / 2, text);
        canvas.Brush->Style = bsSolid;
        top += h;
    }
}

}  // namespace Menus
