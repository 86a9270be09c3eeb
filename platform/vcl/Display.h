// The display behind the class library: headless (no display; forms are plain objects) or the
// FLTK backend (platform/vcl/fltk), which draws the same forms in real windows. The backend is
// opened once, when the first form is made, if the environment has a display (DISPLAY set) and
// does not ask for none (QUILLBOX_HEADLESS=1). The system's code never sees which is in use.
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/Graphics.h"

namespace Forms {
class TCustomForm;
}

namespace vcl {

// A form's real window. Every call comes from the main thread.
class FormPeer {
public:
    virtual ~FormPeer() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Caption, position, size, border or stay-on-top changed.
    virtual void Update() = 0;
    virtual void Invalidate() = 0;
    // Raises the window and gives it the focus.
    virtual void Activate() = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
};

class Display {
public:
    virtual ~Display() = default;
    virtual std::unique_ptr<FormPeer> CreatePeer(Forms::TCustomForm& form) = 0;
    virtual Types::TSize ScreenSize() = 0;
};

// The display in use, opened on the first call when wanted; null when headless.
Display* TheDisplay();
// Whether the environment asks for a display (DISPLAY set, QUILLBOX_HEADLESS not "1").
bool DisplayWanted();
// Tests: never open a display in this process (whatever the environment says).
void ForceHeadless();

// The screen size: the display's, or 1280 × 800 headless.
Types::TSize ScreenSize();

// Opens the FLTK backend; null when the display cannot be opened (platform/vcl/fltk).
Display* OpenFltkDisplay();

}  // namespace vcl
