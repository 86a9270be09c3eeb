// The class library's StdCtrls unit: TLabel and TButton.
#pragma once

#include "platform/vcl/Controls.h"

namespace Stdctrls {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
// Which scroll bars a control may show (grids, memos, scroll boxes).
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A text on the form. With AutoSize (the default) it takes the size of its caption: the width of
// the widest line and the height of all lines; with WordWrap too, it keeps its width and takes
// the height of the wrapped text. Lines break as vcl::BreakLines does (blanks, East Asian text,
// punctuation rules); all lines of a caption are as high as its tallest face and share one
// baseline depth. Transparent leaves what lies below visible; otherwise the label fills its
// rectangle with its Color (its parent's, while ParentColor). A "&" in the caption marks an
// accelerator and is not shown ("&&" shows one "&") while ShowAccelChar.
class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* AOwner);

    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TTextLayout GetLayout() const { return layout_; }
    void SetLayout(TTextLayout v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool GetShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);

    VCL_PROPERTY(TCustomLabel, bool, AutoSize, GetAutoSize, SetAutoSize);
    VCL_PROPERTY(TCustomLabel, bool, WordWrap, GetWordWrap, SetWordWrap);
    VCL_PROPERTY(TCustomLabel, TAlignment, Alignment, GetAlignment, SetAlignment);
    VCL_PROPERTY(TCustomLabel, TTextLayout, Layout, GetLayout, SetLayout);
    VCL_PROPERTY(TCustomLabel, bool, Transparent, GetTransparent, SetTransparent);
    VCL_PROPERTY(TCustomLabel, bool, ShowAccelChar, GetShowAccelChar, SetShowAccelChar);

    // The caption as shown (accelerator marks removed).
    std::string DisplayText() const;
    // The lines as drawn in the current width.
    std::vector<std::string> Lines() const;
    // Sizes the label to its caption now (AutoSize does it on every change).
    void AdjustBounds();

protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
    void Resize() override;

private:
    bool autoSize_ = true;
    bool wordWrap_ = false;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool transparent_ = false;
    bool showAccelChar_ = true;
    bool adjusting_ = false;
};

class TLabel : public TCustomLabel {
public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// A push button. A click (mouse, BM_CLICK from any process, Click()) runs OnClick; a ModalResult
// other than mrNone also becomes its form's ModalResult.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    void Click() override;
    bool Default = false;
    bool Cancel = false;
    int ModalResult = 0;

protected:
    void WndProc(TMessage& Message) override;
    void PaintControl(TCanvas& canvas) override;
};

}  // namespace Stdctrls

using namespace Stdctrls;

#include "platform/vcl/ComboBox.h"
