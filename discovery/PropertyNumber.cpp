// The number a labelled property holds.
#include "discovery/PropertyNumber.h"

#include "platform/vcl/Core.h"

namespace discovery {

bool PropertyNumber(const _DEVICE_PROPERTIES& property, int32_t& value) {
    if (property.Valid != 1) return false;
    int number = 0;
    if (!TryStrToInt(AnsiString(property.Value), number)) return false;
    value = number;
    return true;
}

}  // namespace discovery
