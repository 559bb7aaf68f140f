#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/shared_files.h"

namespace zanli::runner {

inline constexpr std::uint16_t DEFAULT_PORT = 4549;

struct RunnerOptions {
  std::uint16_t port = DEFAULT_PORT;
  std::string www_dir = "www";
  std::string settings_path{SETTINGS_FILE_NAME};
};

// "--port N", "--www-dir DIR", "--settings FILE" in any order, the later value winning; a bad
// port value and anything unknown are skipped silently.
RunnerOptions parse_runner_options(const std::vector<std::string>& args);

// A decimal port with one optional leading "+"; nothing for anything else or above 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The settings file: with the default name, the one next to the web directory (the app's own
// file when the daemon serves the app folder's www), else the path as given.
std::string choose_settings_path(const RunnerOptions& options);

}  // namespace zanli::runner
