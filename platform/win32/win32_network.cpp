/*
 * Resolves a host through the simulated machine's host map; unmapped names give empty text.
 */
#include "platform/win32/win32_network.h"

#include "platform/sim/Machine.h"

namespace win32::network {

std::string MappedAddress(const std::string& host) { return sim::TheMachine().HostAddress(host).value_or(""); }

}  // namespace win32::network
