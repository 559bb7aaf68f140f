#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "options/runner_options.h"

namespace zanli::runner {

// "0.0.0.0:4549"
std::string bind_address(std::uint16_t port);

// The six start-up lines, each ending in a line feed.
std::string format_banner(const RunnerOptions& options, const std::string& local_ip);

// A listening TCP socket on the bind address (close-on-exec, SO_REUSEADDR, backlog 128), or the
// system's error text, e.g. "Address already in use (os error 98)".
Result<int> open_listening_socket(std::uint16_t port);

}  // namespace zanli::runner
