#pragma once

#include <string>

#include "app/app_options.h"
#include "channel/channel.h"
#include "device/button_code.h"

namespace zanli {

struct AppState;

void print_banner();

// The app folder's settings.json when it exists, else "settings.json" in the working folder.
std::string choose_settings_path();

// Starts the input reader on its own thread unless simulator mode is forced or there is no
// frame buffer device (a desktop), so desktop keyboards do not drive a simulated app.
void start_input_thread(Sender<ButtonCode> sender);

// The start-up steps after the frame surface and the input thread: settings, address, speaker
// volume, options, the delayed update check, and the start instant. The state's job bodies,
// audio actions and clock must already be in place.
void prepare_app_state(AppState& state, const AppOptions& options);

}  // namespace zanli
