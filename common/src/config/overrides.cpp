/*
 * Reads the ZANLI_* environment variables into one process-wide Overrides value and builds every
 * endpoint, folder and path from it. The first call that reaches current() fills the value.
 * reload_overrides assigns over it in place, so a reference returned earlier by overrides() stays
 * valid and sees the new fields. Each accessor returns a fresh string built from the stored roots.
 */
#include "config/overrides.h"

#include <cstdlib>

namespace zanli {
namespace {

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both give the fallback, so setting a variable to empty
  // cannot clear a default.
  return (value && *value) ? std::string(value) : std::string(fallback);
}

// Never destroyed: detached job threads (an update check, a chat) may still read it while the
// process runs its exit handlers after the closing line.
Overrides& current() {
  // The function-local static is set up once, even when several threads make the first call
  // together.
  static Overrides& value = *new Overrides(overrides_from_environment());
  return value;
}

std::string strip_trailing_slash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

Overrides overrides_from_environment() {
  Overrides o;
  o.gemini_api_root = strip_trailing_slash(
      env_or("ZANLI_GEMINI_API_ROOT", "https://generativelanguage.googleapis.com"));
  o.openai_base_url =
      strip_trailing_slash(env_or("ZANLI_OPENAI_BASE_URL", "https://api.openai.com/v1"));
  o.tts_endpoint = env_or("ZANLI_TTS_ENDPOINT", "https://translate.google.com/translate_tts");
  o.update_server =
      strip_trailing_slash(env_or("ZANLI_UPDATE_SERVER", ZANLI_DEFAULT_UPDATE_SERVER));
  o.local_manifest_url =
      env_or("ZANLI_LOCAL_MANIFEST_URL", "http://127.0.0.1:4549/ota/zanli-ai.json");
  o.app_dir = strip_trailing_slash(env_or("ZANLI_APP_DIR", "/mnt/SDCARD/Apps/zanli-ai"));
  o.tmp_dir = strip_trailing_slash(env_or("ZANLI_TMP_DIR", "/tmp"));
  o.sysroot = strip_trailing_slash(env_or("ZANLI_SYSROOT", ""));
  // Without this, a sysroot of "/" would make sysroot_path("/dev/fb0") return "//dev/fb0".
  if (o.sysroot == "/") o.sysroot.clear();
  o.sim_png = env_or("ZANLI_SIM_PNG", "");
  o.console = env_or("ZANLI_CONSOLE", "");
  // Only the exact text "1" turns the window on; "true" or "yes" leave it off.
  o.window = env_or("ZANLI_WINDOW", "") == "1";
  return o;
}

const Overrides& overrides() {
  return current();
}

void reload_overrides() {
  current() = overrides_from_environment();
}

std::string gemini_api_root() {
  return overrides().gemini_api_root;
}
std::string gemini_compat_base_url() {
  return overrides().gemini_api_root + "/v1beta/openai";
}
std::string openai_base_url() {
  return overrides().openai_base_url;
}
std::string tts_endpoint() {
  return overrides().tts_endpoint;
}
std::string update_manifest_url() {
  return overrides().update_server + "/ota/zanli-ai.json";
}
std::string update_program_url(std::string_view program) {
  return overrides().update_server + "/downloads/" + std::string(program);
}
std::string local_manifest_url() {
  return overrides().local_manifest_url;
}
std::string app_dir() {
  return overrides().app_dir;
}

std::string tmp_path(std::string_view file_name) {
  return overrides().tmp_dir + "/" + std::string(file_name);
}

std::string sysroot_path(std::string_view absolute_path) {
  return overrides().sysroot + std::string(absolute_path);
}

}  // namespace zanli
