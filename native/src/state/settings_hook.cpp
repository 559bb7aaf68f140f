#include "state/settings_hook.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "files/files.h"
#include "settings/settings_lock.h"
#include "state/app_state.h"

namespace zanli {

void load_app_settings(AppState& state) {
  state.settings = load_settings(state.settings_path);
  remember_settings_file(state);
  state.last_seen_api_key = state.settings.api_key;
}

void hot_reload_settings(AppState& state) {
  std::optional<std::string> text = read_settings_file(state.settings_path);
  if (!text || text == state.settings_file_text) return;
  state.settings_file_text = text;
  Result<AiSettings> parsed = parse_settings(*text, SettingsFlavor::App);
  // Nothing to adopt when the file holds what memory holds (a save of the app's own that did not
  // go through save_app_settings): in particular no key to announce after a provider switch.
  if (!parsed || *parsed == state.settings) return;

  const std::string& new_key = parsed->api_key;
  if (new_key != state.last_seen_api_key && !new_key.empty()) {
    state.last_seen_api_key = new_key;
    state.key_linked_at = state.now();
    std::printf("[Native] Detected new API Key from Phone Companion: %s\n",
                parsed->provider.c_str());
  }
  state.settings = std::move(parsed.value());
}

void linked_return(AppState& state) {
  if (!state.key_linked_at) return;
  if (state.now() - *state.key_linked_at <= LINKED_RETURN_DELAY) return;
  if (state.screen == Screen::QrLogin) state.screen = Screen::Chat;
  state.key_linked_at.reset();
}

bool change_app_settings(AppState& state, const std::function<void(AiSettings&)>& change) {
  const SettingsFileLock lock(state.settings_path);
  hot_reload_settings(state);
  const AiSettings previous = state.settings;
  change(state.settings);
  // A change that is not on the card would be lost at the next start and could be overwritten
  // by the phone's next save: it is taken back.
  if (save_app_settings(state)) return true;
  state.settings = previous;
  return false;
}

bool save_app_settings(AppState& state) {
  if (!save_settings(state.settings_path, state.settings, SettingsFlavor::App)) return false;
  remember_settings_file(state);
  return true;
}

void remember_settings_file(AppState& state) {
  state.settings_file_text = read_settings_file(state.settings_path);
}

}  // namespace zanli
