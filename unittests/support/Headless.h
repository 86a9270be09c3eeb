// Unit tests of forms never open a display, whatever the environment has: a test file that builds
// forms includes this header, and the class library is headless before the program's first test.
#pragma once

#include "platform/vcl/Display.h"

namespace testsupport {

inline const bool kHeadless = (vcl::ForceHeadless(), true);

}  // namespace testsupport
