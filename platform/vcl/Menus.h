// The class library's Menus unit: TMenuItem and TPopupMenu.
//
//   pmCancel = new TMenuItem(this);
//   pmCancel->Caption = "Stay on Corner";
//   pmCancel->OnClick = Closure(this, &TfrmMainForm::pmCancelClick);
//   PopupMenu1->Items->Add(pmCancel);
//   PopupMenu1->Images = ImageList2;      // pmCancel->ImageIndex = 1 shows image 1 beside it
//   PopupMenu1->Popup(x, y);              // screen point
//
// On the display the menu is a pop-up window: the mouse lights the item under it, a click runs
// it, a click elsewhere or Escape closes the menu. Headless, Popup only marks the menu open;
// ChooseItem does what a click on an item does. A caption "-" is a separator.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

namespace Menus {

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    AnsiString Caption;
    int ImageIndex = -1;
    bool Enabled = true;
    bool Visible = true;
    bool Checked = false;
    AnsiString Hint;
    TNotifyEvent OnClick;

    // Sub-items (a popup menu's items are its root item's).
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Clear();
    int GetCount() const { return static_cast<int>(items_.size()); }
    VCL_READONLY_PROPERTY(TMenuItem, int, Count, GetCount);
    TMenuItem* GetItem(int index) const;
    class ItemsAccess {
    public:
        explicit ItemsAccess(const TMenuItem* owner) : owner_(owner) {}
        TMenuItem* operator[](int index) const { return owner_->GetItem(index); }

    private:
        const TMenuItem* owner_;
    };
    ItemsAccess Items{this};
    TMenuItem* GetParent() const { return parent_; }
    bool IsLine() const { return Caption == "-"; }

    // Runs OnClick when enabled.
    virtual void Click();

private:
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    TMenuItem* const Items;
    Imglist::TImageList* Images = nullptr;
    bool AutoPopup = true;
    TNotifyEvent OnPopup;
    TNotifyEvent OnClose;

    // Shows the menu with its top-left corner at a screen point (OnPopup first).
    void Popup(int X, int Y);
    // Closes it without a choice.
    void CloseMenu();
    bool IsOpen() const { return open_; }
    // What a click on the item does: the menu closes, then the item's OnClick runs.
    void ChooseItem(TMenuItem* item);

    // ---- the menu's look (the display and tests) ----
    // The shown items (visible ones), the size of the menu and its painting.
    std::vector<TMenuItem*> ShownItems() const;
    TSize MenuSize() const;
    void PaintMenu(TCanvas& canvas);
    TMenuItem* ItemAt(int x, int y) const;
    TMenuItem* HotItem() const { return hot_; }
    void SetHotItem(TMenuItem* item);
    // The font the menu is drawn in.
    TFont* const Font;

private:
    class Window;
    int RowHeight(const TMenuItem* item) const;
    std::unique_ptr<TMenuItem> root_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<Window> window_;
    TMenuItem* hot_ = nullptr;
    bool open_ = false;
};

}  // namespace Menus

using namespace Menus;
