#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "settings/ai_settings.h"

namespace zanli {

struct AppState;

// Start-up: loads the settings file (with its repairs) and remembers its content.
void load_app_settings(AppState& state);

// Every frame: adopts the settings file when another program (the phone companion) changed it, i.e.
// when its content differs from what the app itself last read or wrote. A file that does not parse
// leaves the settings as they are. A new non-empty api_key starts the linked confirmation on the QR
// screen.
void hot_reload_settings(AppState& state);

// Every frame: 1.8 s after a new key arrived, leaves the QR screen and ends the confirmation.
void linked_return(AppState& state);
inline constexpr std::chrono::milliseconds LINKED_RETURN_DELAY{1800};

// Saves the settings in memory to the settings file and remembers what was written, so the
// app's own save is not adopted again as a change. A failed save leaves memory as it is.
bool save_app_settings(AppState& state);

// Every change the app makes to its settings (provider switch, voice toggle, healed model):
// holding the settings file lock, it first adopts what the file holds now (the daemon may have
// saved since the last frame), then lets `change` set only its own members, and saves. So a key
// pasted on the phone a moment earlier is kept. When the save fails the settings stay as they
// were and it returns false; the caller tells the user (SETTINGS_SAVE_FAILED_NOTE).
inline constexpr std::string_view SETTINGS_SAVE_FAILED_NOTE =
    "[!] Could not save settings; the change was not kept.";
[[nodiscard]] bool change_app_settings(AppState& state,
                                       const std::function<void(AiSettings&)>& change);

// Remembers the file's current content as the app's own (after the app loaded or wrote it).
void remember_settings_file(AppState& state);

}  // namespace zanli
