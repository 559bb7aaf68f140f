#pragma once

namespace zanli {

struct AppState;

// POWER where the firmware leaves it to the app (MinUI, NextUI): the console sleeps through the
// firmware's own program when it has one, which returns on wake-up, and the network is checked
// again; otherwise the screen is blanked until the next button. Elsewhere POWER does nothing.
void press_power(AppState& state);

// A button on a blanked screen wakes it (and does nothing else): true when it did.
bool wake_screen(AppState& state);

}  // namespace zanli
