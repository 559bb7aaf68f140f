#pragma once

#include <string>

namespace zanli {

// The console's LAN address: the local side of a UDP socket "connected" to a public address
// (no packet is sent). "127.0.0.1" when there is no route.
std::string discover_local_ip();

}  // namespace zanli
