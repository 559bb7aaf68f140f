#pragma once

#include <string>

#include "app/app_options.h"

namespace zanli {

struct AppState;

void print_banner();

// The app folder's settings.json when it exists, else "settings.json" in the working folder.
std::string choose_settings_path();

// The input devices are read unless simulator mode is forced or there is no frame buffer device
// (a desktop), so desktop keyboards do not drive a simulated app.
bool input_devices_wanted();

// The start-up steps after the frame surface and the input devices: settings, address, speaker
// volume, options, the delayed update check, and the start instant. The state's job bodies,
// audio actions and clock must already be in place.
void prepare_app_state(AppState& state, const AppOptions& options);

}  // namespace zanli
