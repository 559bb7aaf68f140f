#pragma once

#include <cstdint>
#include <string_view>

namespace zanli::test {

// A TCP connection to 127.0.0.1:port, or -1 when nothing accepts there. It comes from
// 127.0.0.<source_host>, so that one test can act as several machines.
int connect_loopback(int port, std::uint8_t source_host = 1);
// Sends every byte (without SIGPIPE); false once the peer has gone.
bool send_all(int fd, std::string_view bytes);

}  // namespace zanli::test
