#pragma once

#include <string_view>

namespace zanli::test {

// A TCP connection to 127.0.0.1:port, or -1 when nothing accepts there.
int connect_loopback(int port);
// Sends every byte (without SIGPIPE); false once the peer has gone.
bool send_all(int fd, std::string_view bytes);

}  // namespace zanli::test
