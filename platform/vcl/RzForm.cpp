/*
 * TRzFormShape chains onto its picture's change event, and on changes of picture, parent,
 * visibility or position it recomputes an outline and hands it to its parent form's
 * SetWindowShape; hidden, the form gets no outline. ShapeMask decides for each pixel of the form's
 * client area whether the picture covers it there. WndProc, while AllowFormDrag holds, moves the
 * form by how far the mouse has moved on the screen since the left press.
 */
#include "platform/vcl/RzForm.h"

#include <memory>

#include "platform/vcl/CustomForm.h"

namespace Rzform {

TRzFormShape::TRzFormShape(TComponent* AOwner) : TImage(AOwner) {
    // The earlier handler is kept and called first, so whoever listened before still hears of
    // changes.
    const TNotifyEvent previous = Picture->OnChange;
    Picture->OnChange = [this, previous](TObject* sender) {
        if (previous) previous(sender);
        UpdateShape();
    };
}

TRzFormShape::~TRzFormShape() {
    // The lambda captures this, so it is detached before the object goes; the form's outline is
    // removed with it.
    Picture->OnChange = nullptr;
    if (Forms::TCustomForm* form = ParentForm()) form->SetWindowShape(nullptr);
}

std::shared_ptr<const TBitmap> TRzFormShape::ShapeMask() const {
    const Forms::TCustomForm* form = ParentForm();
    const TBitmap* picture = Picture->Bitmap;
    if (form == nullptr || picture->Empty()) return nullptr;
    // With an alpha channel the picture says by it what belongs to the window; without one, its
    // transparent colour (the lower-left pixel) is what is cut away.
    bool alpha = false;
    // Any pixel that is not fully opaque switches to alpha mode; a wholly opaque picture falls
    // back to the colour key.
    for (uint32_t p : picture->Pixels())
        if ((p >> 24) != 0xFF) {
            alpha = true;
            break;
        }
    // Only the RGB part of the lower-left pixel is compared; its alpha is masked off.
    const uint32_t key = picture->PixelArgb(0, picture->Height - 1) & 0xFFFFFF;
    auto mask = std::make_shared<TBitmap>();
    const int w = form->ClientWidth, h = form->ClientHeight;
    mask->SetSize(w, h);
    const TPoint at(Left, Top);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Client pixel to picture pixel: with the image at Left 10, client x 10 is picture
            // column 0, and pixels off the picture are outside.
            const int px = x - at.X, py = y - at.Y;
            bool inside = false;
            if (px >= 0 && py >= 0 && px < picture->Width && py < picture->Height) {
                const uint32_t p = picture->PixelArgb(px, py);
                // In alpha mode any non-zero alpha counts as inside, so a pixel with alpha 1 still
                // belongs to the window.
                inside = alpha ? (p >> 24) != 0 : (p & 0xFFFFFF) != key;
            }
            mask->SetPixelArgb(x, y, inside ? 0xFF000000u : 0u);
        }
    return mask;
}

void TRzFormShape::UpdateShape() {
    Forms::TCustomForm* form = ParentForm();
    if (form == nullptr) return;
    form->SetWindowShape(Visible ? ShapeMask() : nullptr);
}

void TRzFormShape::SetParent(TWinControl* parent) {
    // The old form loses its outline before re-parenting, since the new parent may be another
    // form.
    if (Forms::TCustomForm* old = ParentForm()) old->SetWindowShape(nullptr);
    TImage::SetParent(parent);
    UpdateShape();
}

void TRzFormShape::SetVisible(bool visible) {
    TImage::SetVisible(visible);
    UpdateShape();
}

void TRzFormShape::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Compared before the base updates left_ and top_; a change of size alone does not recompute
    // the outline.
    const bool moved = ALeft != left_ || ATop != top_;
    TImage::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (moved) UpdateShape();
}

void TRzFormShape::WndProc(TMessage& m) {
    Forms::TCustomForm* form = ParentForm();
    if (AllowFormDrag && form != nullptr) {
        const TPoint screen = ClientToScreen(TPoint(MouseX(m.LParam), MouseY(m.LParam)));
        switch (m.Msg) {
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:  // a double click's second press drags as a press does
                dragging_ = true;
                dragFrom_ = screen;
                formFrom_ = TPoint(form->Left, form->Top);
                break;
            // Press at screen (100,100) with the form at (50,40); the mouse at (130,90) puts the
            // form at (80,30).
            case WM_MOUSEMOVE:
                // The form follows the mouse by as much as it moved on the screen since the press.
                if (dragging_ && (m.WParam & MK_LBUTTON))
                    form->SetBounds(formFrom_.X + screen.X - dragFrom_.X, formFrom_.Y + screen.Y - dragFrom_.Y,
                                    form->Width, form->Height);
                break;
            case WM_LBUTTONUP: dragging_ = false; break;
            default: break;
        }
    }
    // Every message still reaches the image, dragging or not.
    TImage::WndProc(m);
}

}  // namespace Rzform
