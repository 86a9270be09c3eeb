// TAdvPanel: a container with a colour, an optional background picture and an optional border;
// the tabs of a window are panels shown one at a time.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

namespace Advpanel {

enum TBackgroundPosition { bpTopLeft, bpCenter, bpStretched, bpTiled };

class TAdvPanel : public TWinControl {
public:
    explicit TAdvPanel(TComponent* AOwner);
    ~TAdvPanel() override;

    // Drawn over the colour (clNone: the colour is not painted, what lies below shows).
    TPicture* const Background;
    TBackgroundPosition BackgroundPosition = bpTopLeft;
    // A one-pixel frame in this colour; clNone for none.
    TColor BorderColor = clNone;

protected:
    void PaintControl(TCanvas& canvas) override;

private:
    std::unique_ptr<TPicture> background_;
};

}  // namespace Advpanel

using namespace Advpanel;
