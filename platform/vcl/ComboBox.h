// The class library's TComboBox (unit StdCtrls; included by StdCtrls.h): a closed box showing the
// chosen item and a drop-down list of items.
//
// The box keeps its look in a face bitmap of its own: `Canvas` draws on it, and so does GetDC of
// its handle (with ReleaseDC, BitBlt, SetBkMode, TextOutA, DrawFocusRect). The face is painted
// by WM_PAINT through WindowProc when the box changed (items, choice, size, enabled), so a
// replaced WindowProc can paint over the box's own look after passing the message on.
//
// The list: with an owner-drawn style every item is painted by WM_DRAWITEM through WindowProc
// (lParam a DRAWITEMSTRUCT: CtlType ODT_COMBOBOX, itemID, itemState ODS_SELECTED | ODS_FOCUS for
// the highlighted item, rcItem, hDC of the list, hwndItem the box's handle, which answers
// LB_GETTEXT); the context's text colour is the highlight text colour for the highlighted item,
// the window text colour for the others. Without a replacement WindowProc, OnDrawItem or the
// box's own look paints it. A choice sets ItemIndex and then sends WM_COMMAND with CBN_SELCHANGE
// in the high word of wParam through WindowProc, which runs OnChange.
//
// Text of an item as LB_GETTEXT / CB_GETLBTEXT copy it: at most 127 characters and the final
// zero (the 128-byte buffers that callers give); LB_GETTEXTLEN / CB_GETLBTEXTLEN tell the whole
// length.
#pragma once

#include <functional>
#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Display.h"

namespace Stdctrls {

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit };
using TOwnerDrawState = unsigned;  // bits 1 << TOwnerDrawStateItem
using TDrawItemEvent = std::function<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;

    TStrings* const Items;
    // The face: drawing here is what the box shows (until its next WM_PAINT).
    TCanvas* const Canvas;

    TComboBoxStyle GetStyle() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    int GetItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    int GetItemIndex() const { return itemIndex_; }
    // -1 clears the choice; an index outside the items clears it too (as CB_SETCURSEL does).
    // Runs no OnChange.
    void SetItemIndex(int index);
    bool GetDroppedDown() const { return dropped_; }
    void SetDroppedDown(bool dropped);

    VCL_PROPERTY(TComboBox, TComboBoxStyle, Style, GetStyle, SetStyle);
    VCL_PROPERTY(TComboBox, int, ItemHeight, GetItemHeight, SetItemHeight);
    VCL_PROPERTY(TComboBox, int, ItemIndex, GetItemIndex, SetItemIndex);
    VCL_PROPERTY(TComboBox, bool, DroppedDown, GetDroppedDown, SetDroppedDown);
    int DropDownCount = 8;

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;

    // ---- what the user does with the list (the display calls these; tests too) ----
    // Chooses item `index` from the list as a click on it does: the list closes, and when the
    // choice differs, ItemIndex is set and WM_COMMAND / CBN_SELCHANGE goes through WindowProc.
    void ChooseItem(int index);
    // The item highlighted in the open list (-1: none), and the first one shown.
    int ListHotItem() const { return hot_; }
    int ListTopItem() const { return top_; }
    // The size of the open list and its painting (every shown item through WM_DRAWITEM).
    TSize ListSize() const;
    void PaintList(TCanvas& canvas);
    // The list's rows under a point of the list (-1 outside the items).
    int ListItemAt(int x, int y) const;
    void SetListHotItem(int index);

    // The face as last painted; paints it first when the box changed since (WM_PAINT).
    const TBitmap& Face();

    TCanvas* FaceCanvas() override { return Canvas; }
    void FaceChanged() override;
    void PaintControl(TCanvas& canvas) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetEnabled(bool enabled) override;
    bool CanFocus() const override;

protected:
    void WndProc(TMessage& Message) override;
    void KeyDown(unsigned short& Key, TShiftState Shift) override;
    void FontChanged() override;
    void TextChanged() override;
    // Runs OnChange.
    virtual void Change();

private:
    TComboBox(TComponent* AOwner, TBitmap* face);
    class ListPopup;
    void ItemsChanged();
    void NeedPaint();
    void PaintOwnFace();
    void DrawItemDefault(int index, const TRect& r, unsigned state, HDC dc);
    size_t CopyItemText(int index, char* buffer, size_t capacity) const;
    void SelectBy(int step);
    int VisibleRows() const;

    std::unique_ptr<TStrings> items_;
    std::unique_ptr<TBitmap> face_;
    TComboBoxStyle style_ = csDropDown;
    int itemHeight_ = 16;
    int itemIndex_ = -1;
    bool dropped_ = false;
    int hot_ = -1;
    int top_ = 0;
    bool needsPaint_ = true;
    bool painting_ = false;
    std::unique_ptr<ListPopup> popup_;
};

}  // namespace Stdctrls
