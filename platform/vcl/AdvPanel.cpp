/*
 * Paints the panel in three layers: the inherited colour fill (skipped when the colour is clNone),
 * then the Background picture placed by BackgroundPosition, then an optional one-pixel frame. Any
 * change to the picture repaints the panel through its OnChange hook.
 */
#include "platform/vcl/AdvPanel.h"

namespace Advpanel {

TAdvPanel::TAdvPanel(TComponent* AOwner) : TWinControl(AOwner), Background(new TPicture), background_(Background) {
    width_ = 185;
    height_ = 41;
    Background->OnChange = [this](TObject*) { Invalidate(); };
}

// Clears the hook so that the picture, destroyed afterwards with background_, holds no callback
// into this panel.
TAdvPanel::~TAdvPanel() { Background->OnChange = nullptr; }

void TAdvPanel::PaintControl(TCanvas& canvas) {
    if (color_ != clNone) TWinControl::PaintControl(canvas);
    TBitmap* picture = Background->Bitmap;
    if (!picture->Empty()) {
        const int w = picture->Width, h = picture->Height;
        switch (BackgroundPosition) {
            case bpCenter: canvas.Draw((width_ - w) / 2, (height_ - h) / 2, picture); break;
            case bpStretched: canvas.StretchDraw(GetClientRect(), picture); break;
            case bpTiled:
                // Tiles start at the top-left, and the last row and column are drawn whole past
                // the edge. For example, a 50-wide picture in a 185-wide panel is drawn at x 0,
                // 50, 100 and 150.
                for (int y = 0; y < height_; y += h)
                    for (int x = 0; x < width_; x += w) canvas.Draw(x, y, picture);
                break;
            default: canvas.Draw(0, 0, picture); break;
        }
    }
    if (BorderColor != clNone) {
        canvas.Brush->Style = bsSolid;
        canvas.Brush->Color = BorderColor;
        canvas.FrameRect(GetClientRect());
    }
}

}  // namespace Advpanel
