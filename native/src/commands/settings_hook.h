#pragma once

namespace zanli {

struct AppState;

// Start-up: loads the settings file (with its repairs) and remembers its content.
void load_app_settings(AppState& state);

// Every frame: adopts the settings file when another program (the phone companion, a chat
// job's model repair) changed it, i.e. when its content differs from what the app itself last
// read or wrote. A file that does not parse leaves the settings as they are. A new non-empty
// api_key starts the linked confirmation on the QR screen.
void hot_reload_settings(AppState& state);

// Every frame: 1.8 s after a new key arrived, leaves the QR screen and ends the confirmation.
void linked_return(AppState& state);

// Saves the settings in memory to the settings file and remembers what was written, so the
// app's own save is not adopted again as a change. A failed save leaves memory as it is.
bool save_app_settings(AppState& state);

// Remembers the file's current content as the app's own (after the app loaded or wrote it).
void remember_settings_file(AppState& state);

}  // namespace zanli
