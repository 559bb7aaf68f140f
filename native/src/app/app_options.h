#pragma once

#include <string>
#include <vector>

#include "state/screen.h"

namespace zanli {

// The command line: "--demo" fills the transcript; "--prompts" beats "--qr", which beats
// "--keyboard", for the first screen. Unknown arguments are ignored.
struct AppOptions {
  bool demo = false;
  Screen start_screen = Screen::Chat;

  bool operator==(const AppOptions&) const = default;
};

AppOptions parse_app_options(const std::vector<std::string>& args);

}  // namespace zanli
