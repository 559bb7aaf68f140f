/*
 * Each flag must match an argument exactly, with no prefix or value forms, and its position among
 * the arguments does not matter.
 */
#include "app/app_options.h"

#include <algorithm>

namespace zanli {

AppOptions parse_app_options(const std::vector<std::string>& args) {
  auto given = [&args](const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  AppOptions options;
  options.demo = given("--demo");
  if (given("--prompts")) {
    options.start_screen = Screen::Presets;
  } else if (given("--qr")) {
    options.start_screen = Screen::QrLogin;
  } else if (given("--keyboard")) {
    options.start_screen = Screen::Keyboard;
  }
  return options;
}

}  // namespace zanli
