/*
 * Tracks whether the console's Wi-Fi is off and says so once in the chat. Both entry points
 * refresh state.wifi_off, and both avoid a second note when the note is already the newest entry.
 * Off is reported only when the chosen firmware manners watch Wi-Fi and a status callback exists.
 */
#include "conversation/network_check.h"

#include "conversation/conversation_state.h"
#include "device/firmware_manners.h"
#include "net/local_ip.h"
#include "state/app_state.h"

namespace zanli {

namespace {

bool wifi_is_off(const AppState& state) {
  // Without watching or a status callback, Wi-Fi is never treated as off.
  if (!chosen_manners().watch_wifi || !state.system.wifi_status) return false;
  const WifiStatus status = state.system.wifi_status();
  return status == WifiStatus::Off || status == WifiStatus::Blocked;
}

bool last_entry_is_note(const AppState& state) {
  return !state.messages.empty() && state.messages.back().content == WIFI_OFF_NOTE;
}

}  // namespace

void check_network(AppState& state) {
  state.local_ip = discover_local_ip();
  const bool off = wifi_is_off(state);
  // The note goes in only when Wi-Fi went from on to off, and never right after an identical note.
  if (off && !state.wifi_off && !last_entry_is_note(state)) {
    append_app_note(state, std::string(WIFI_OFF_NOTE));
  }
  state.wifi_off = off;
}

bool hold_prompt_while_offline(AppState& state, const std::string& prompt) {
  if (!chosen_manners().watch_wifi) return false;
  // Read fresh, because the value from the last periodic check may be stale.
  state.wifi_off = wifi_is_off(state);
  if (!state.wifi_off) return false;
  if (!last_entry_is_note(state)) append_app_note(state, std::string(WIFI_OFF_NOTE));
  // The unsent prompt returns to the keyboard so the user can send it again unchanged.
  state.keyboard.input_text = prompt;
  state.screen = Screen::Chat;
  return true;
}

}  // namespace zanli
