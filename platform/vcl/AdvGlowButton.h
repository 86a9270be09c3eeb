// TAdvGlowButton: a flat button with a glowing face under the mouse, in a group of its own
// buttons when GroupIndex is set (one of the group stays Down, like tabs).
//
// The face: the Appearance colours (a vertical blend from Color to ColorTo; the Hot pair under
// the mouse; the Down pair while pressed or Down), or, when set, the pictures FacePicture,
// HotPicture and DownPicture stretched over the button. The caption is centred; when it does not
// fit on one line (WordWrap) it breaks at blanks into lines, each centred, and a run of three or
// more blanks always breaks it.
//
// A click (mouse, BM_CLICK from any process, Click()) makes a grouped button Down (the others of
// its group up) and runs OnClick.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

namespace Advglowbutton {

struct TGlowButtonAppearance {
    TColor Color = 0x5A3A1E, ColorTo = 0x3A2412;
    TColor ColorHot = 0x8A5A2A, ColorHotTo = 0x5A3A1A;
    TColor ColorDown = 0xB07A3A, ColorDownTo = 0x7A4E22;
    TColor BorderColor = 0x7A5530, BorderColorHot = 0xE0B070, BorderColorDown = 0xF0C890;
    TColor TextColorHot = clNone;   // clNone: the font's colour
    TColor TextColorDown = clNone;
};

class TAdvGlowButton : public TWinControl {
public:
    explicit TAdvGlowButton(TComponent* AOwner);
    ~TAdvGlowButton() override;

    int GroupIndex = 0;
    bool AllowAllUp = false;
    bool WordWrap = true;
    int ModalResult = 0;
    TGlowButtonAppearance Appearance;
    TPicture* const FacePicture;
    TPicture* const HotPicture;
    TPicture* const DownPicture;

    bool GetDown() const { return down_; }
    void SetDown(bool down);
    VCL_PROPERTY(TAdvGlowButton, bool, Down, GetDown, SetDown);
    // Under the mouse now.
    bool Hot() const { return hot_; }
    // The caption's lines as drawn in the button's width.
    std::vector<std::string> CaptionLines() const;

    void Click() override;

protected:
    // The lines of one part of the caption in the button's width.
    std::vector<std::string> PartLines(const std::string& text) const;
    void WndProc(TMessage& Message) override;
    void PaintControl(TCanvas& canvas) override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    bool down_ = false;
    bool hot_ = false;
    std::unique_ptr<TPicture> face_, hotFace_, downFace_;
};

}  // namespace Advglowbutton

using namespace Advglowbutton;
