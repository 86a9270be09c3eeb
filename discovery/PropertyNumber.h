// The number a labelled property holds.
#pragma once

#include <cstdint>

#include "discovery/DeviceNode.h"

namespace discovery {

// The property's text as an integer ("0x%08x" for the numeric properties, so "0xffffffff" is
// -1). False when the property was not read, or when its text is no number: a property of the
// wrong type counts as not read rather than ending the scan.
bool PropertyNumber(const _DEVICE_PROPERTIES& property, int32_t& value);

}  // namespace discovery
