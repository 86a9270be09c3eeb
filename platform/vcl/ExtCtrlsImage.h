// The class library's TImage (unit ExtCtrls; included by ExtCtrls.h).
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace Extctrls {

// A picture on the form, drawn from the control's top-left corner (or centred with Center, or
// scaled to the control with Stretch) and clipped to the control. AutoSize gives the control its
// picture's size whenever the picture changes. Transparent leaves out the picture's transparent
// colour (its lower-left pixel); a PNG's own alpha is always honoured.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* const Picture;
    // As the class library's TImage: the picture's bitmap canvas (drawing on it changes the
    // picture); hides the paint canvas of TGraphicControl.
    TCanvas* const Canvas;
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool GetStretch() const { return stretch_; }
    void SetStretch(bool v);
    bool GetCenter() const { return center_; }
    void SetCenter(bool v);

    VCL_PROPERTY(TImage, bool, AutoSize, GetAutoSize, SetAutoSize);
    VCL_PROPERTY(TImage, bool, Transparent, GetTransparent, SetTransparent);
    VCL_PROPERTY(TImage, bool, Stretch, GetStretch, SetStretch);
    VCL_PROPERTY(TImage, bool, Center, GetCenter, SetCenter);

protected:
    void Paint() override;

private:
    void PictureChanged();

    std::unique_ptr<TPicture> picture_;
    bool autoSize_ = false;
    bool transparent_ = false;
    bool stretch_ = false;
    bool center_ = false;
};

}  // namespace Extctrls
