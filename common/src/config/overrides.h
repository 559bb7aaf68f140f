#pragma once

#include <string>
#include <string_view>

namespace zanli {

// Where things are: the console's defaults, replaced by ZANLI_* environment variables so that
// tests and a desktop preview can point the programs elsewhere. Read once, at first use.
struct Overrides {
  std::string gemini_api_root;     // ZANLI_GEMINI_API_ROOT
  std::string openai_base_url;     // ZANLI_OPENAI_BASE_URL
  std::string tts_endpoint;        // ZANLI_TTS_ENDPOINT
  std::string update_server;       // ZANLI_UPDATE_SERVER
  std::string local_manifest_url;  // ZANLI_LOCAL_MANIFEST_URL
  std::string app_dir;             // ZANLI_APP_DIR
  std::string tmp_dir;             // ZANLI_TMP_DIR
  std::string sysroot;             // ZANLI_SYSROOT
  std::string sim_png;             // ZANLI_SIM_PNG (empty: no frame output)
  std::string console;             // ZANLI_CONSOLE (simulator mode: a console by name)
  // ZANLI_WINDOW is "1": in simulator mode on a desktop, every presented frame is shown in a
  // window driven by the PC's keys or a gamepad (host builds; without a display the app says so).
  bool window = false;
};

Overrides overrides_from_environment();
const Overrides& overrides();
// Tests that change the environment in-process call this to read it again.
void reload_overrides();

std::string gemini_api_root();
std::string gemini_compat_base_url();  // gemini_api_root() + "/v1beta/openai"
std::string openai_base_url();
std::string tts_endpoint();
std::string update_manifest_url();  // update server + "/ota/zanli-ai.json"
// update server + "/downloads/" + a program's name (zanli-ai-native64 or zanli-ai-native32)
std::string update_program_url(std::string_view program = "zanli-ai-native64");
std::string local_manifest_url();
std::string app_dir();
// A fixed /tmp path with its folder replaced: tmp_path(COMMAND_FILE_NAME).
std::string tmp_path(std::string_view file_name);
// A device or firmware path with the sysroot put in front: sysroot_path("/dev/fb0").
std::string sysroot_path(std::string_view absolute_path);

}  // namespace zanli
