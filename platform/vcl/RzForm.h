// TRzFormShape: a picture that gives its form its outline. Placed on a borderless form (usually
// at 0, 0 with the form's client size), the form's window keeps only the pixels where the
// picture is neither transparent (its alpha) nor of its transparent colour (the lower-left
// pixel), through the X Shape extension on the display; the picture is drawn as the form's
// face. Dragging the picture moves the form, since such a form has no caption bar.
//
// TSkinData (unit SkinData): the skin engine of the window's scroll bars and frames; placed on
// the form and Active, it changes nothing here: the controls draw the skin themselves.
#pragma once

#include <memory>

#include "platform/vcl/ExtCtrls.h"

namespace Rzform {

class TRzFormShape : public Extctrls::TImage {
public:
    explicit TRzFormShape(TComponent* AOwner);
    ~TRzFormShape() override;

    bool AllowFormDrag = true;
    // Applies the outline now (the shape follows the picture, its place and visibility on its own).
    void UpdateShape();
    // The outline as a mask of the form's client size: alpha 255 inside, 0 outside.
    std::shared_ptr<const TBitmap> ShapeMask() const;

    void SetParent(TWinControl* parent) override;
    void SetVisible(bool visible) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

protected:
    void WndProc(TMessage& Message) override;

private:
    TPoint dragFrom_;
    TPoint formFrom_;
    bool dragging_ = false;
};

}  // namespace Rzform

namespace Skindata {

class TSkinData : public TComponent {
public:
    explicit TSkinData(TComponent* AOwner) : TComponent(AOwner) {}
    bool Active = false;
    AnsiString SkinFile;
};

}  // namespace Skindata

using namespace Rzform;
using namespace Skindata;
