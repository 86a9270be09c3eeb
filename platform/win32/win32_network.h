// The machine's name resolution, for the class library's HTTP components: the host map of the
// simulated machine's description. Whether the machine is on line is InternetGetConnectedState
// (win32.h); off line, no request may open a socket.
#pragma once

#include <string>

namespace win32::network {

// The loopback "address:port" that a host name reaches on this machine, or empty text when the
// name is not in the machine's host map (it then resolves as the host resolves it).
std::string MappedAddress(const std::string& host);

}  // namespace win32::network
