/*
 * Implements TImage: the control owns its TPicture through picture_. The picture's change event
 * resizes the control under AutoSize and triggers a repaint. Paint copies the picture's bitmap to
 * the paint device, either at the corner, centred, or scaled to the control, and passes
 * Transparent through to the device.
 */
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>

namespace Extctrls {

TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner), Picture(new TPicture), Canvas(Picture->Bitmap->Canvas), picture_(Picture) {
    // The default size of 105 x 105 pixels holds until AutoSize or SetBounds changes it.
    width_ = 105;
    height_ = 105;
    // The handler captures this, which is why the destructor clears it before picture_ is
    // released.
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() { picture_->OnChange = nullptr; }

void TImage::SetAutoSize(bool v) {
    if (v == autoSize_) return;
    autoSize_ = v;
    PictureChanged();
}

void TImage::SetTransparent(bool v) {
    if (v == transparent_) return;
    transparent_ = v;
    Invalidate();
}

void TImage::SetStretch(bool v) {
    if (v == stretch_) return;
    stretch_ = v;
    Invalidate();
}

void TImage::SetCenter(bool v) {
    if (v == center_) return;
    center_ = v;
    Invalidate();
}

void TImage::PictureChanged() {
    // An empty bitmap leaves the bounds as they are, so clearing the picture does not shrink the
    // control.
    if (autoSize_ && !picture_->Bitmap->Empty()) SetBounds(left_, top_, picture_->Width, picture_->Height);
    Invalidate();
}

void TImage::Paint() {
    TBitmap* bitmap = picture_->Bitmap;
    if (bitmap->Empty() || TGraphicControl::Canvas->Device() == nullptr) return;
    Graphics::detail::PaintDevice* device = TGraphicControl::Canvas->Device();
    const int ox = TGraphicControl::Canvas->OriginX(), oy = TGraphicControl::Canvas->OriginY();
    if (stretch_) {
        // Nearest-neighbour scaling into a bitmap of the control's size.
        TBitmap scaled;
        scaled.SetSize(width_, height_);
        // The source pixel is x * pictureWidth / controlWidth, rounded down. A 50-wide picture in
        // a 105-wide control reads column 104 * 50 / 105 = 49 for the last column.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                scaled.SetPixelArgb(x, y, bitmap->PixelArgb(x * bitmap->Width / std::max(1, width_),
                                                             y * bitmap->Height / std::max(1, height_)));
        device->Draw(ox, oy, scaled, TRect(0, 0, width_, height_), transparent_);
        return;
    }
    int x = 0, y = 0;
    if (center_) {
        // Integer division; a picture larger than the control gets a negative offset, so its
        // middle shows. A 200-wide picture in 105 pixels gives (105 - 200) / 2 = -47.
        x = (width_ - bitmap->Width) / 2;
        y = (height_ - bitmap->Height) / 2;
    }
    device->Draw(ox + x, oy + y, *bitmap, TRect(0, 0, bitmap->Width, bitmap->Height), transparent_);
}

}  // namespace Extctrls
