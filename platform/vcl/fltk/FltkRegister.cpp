// The FLTK backend registers its opener with the class library. The programs' class-library
// target names this object to the linker (platform/vcl/CMakeLists.txt), so it is linked in and
// registers before main; the class library itself never names the backend.
#include "platform/vcl/Display.h"

extern "C" {
extern const bool quillbox_fltk_display_registered;
const bool quillbox_fltk_display_registered = (vcl::RegisterDisplayOpener(&vcl::OpenFltkDisplay), true);
}
