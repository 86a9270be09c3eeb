// The class image index of a device class, from the class GUID text a node carries.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

namespace discovery {

// `guidText` as the configuration manager stores it ("{4d36e967-...}"): the closing brace is cut
// off, the text after the opening brace is parsed as a UUID and the class image list gives the
// class's index; -1 when the text is no UUID or the list has no image for the class.
int32_t ClassImageIndexOf(SP_CLASSIMAGELIST_DATA& list, const char* guidText);

}  // namespace discovery
