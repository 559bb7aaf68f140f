#pragma once

#include <string>
#include <string_view>

// The files and words through which the two programs meet, spelled once. Folders come from
// the overrides (ZANLI_TMP_DIR for the /tmp files).
namespace zanli {

// The settings file's name, in the app folder or the working folder.
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";

// Left in the tmp folder after an install; the start script restarts the app when the app has
// exited and this file exists.
inline constexpr std::string_view RESTART_MARKER_NAME = "zanli-ai-restart";
std::string restart_marker_path();
// Writes "1" to the restart marker; a failure is ignored.
void write_restart_marker();

// The command file another process drops for the app, and its one command with an argument:
// "ask:" followed by a prompt.
inline constexpr std::string_view COMMAND_FILE_NAME = "zanli_ai_cmd";
inline constexpr std::string_view ASK_COMMAND_PREFIX = "ask:";
std::string command_file_path();

}  // namespace zanli
