/*
 * Sends one button press to the place that handles it. A press that wakes the screen does nothing
 * else. Power and the volume keys are handled the same way on every screen, and every other button
 * goes to the function for state.screen.
 */
#include "screens/apply_button.h"

#include "actions/power_button.h"
#include "screens/chat/chat_buttons.h"
#include "screens/chats/chats_buttons.h"
#include "screens/keyboard/keyboard_buttons.h"
#include "screens/presets/presets_buttons.h"
#include "screens/qr_login/qr_login_buttons.h"
#include "screens/settings/settings_buttons.h"
#include "screens/update/update_buttons.h"
#include "screens/voice_dictation/voice_dictation_buttons.h"
#include "state/app_state.h"

namespace zanli {

void apply_button(AppState& state, ButtonCode code) {
  // When wake_screen returns true the press was used up by waking, so no screen sees it.
  if (wake_screen(state)) return;
  if (code == ButtonCode::Power) {
    press_power(state);
    return;
  }
  if (code == ButtonCode::VolumeUp || code == ButtonCode::VolumeDown) {
    // Up raises the volume by one step and Down lowers it by one.
    state.audio.change_volume(code == ButtonCode::VolumeUp ? 1 : -1);
    return;
  }
  switch (state.screen) {
    case Screen::Chat:
      apply_chat_button(state, code);
      break;
    case Screen::Keyboard:
      apply_keyboard_button(state, code);
      break;
    case Screen::Presets:
      apply_presets_button(state, code);
      break;
    case Screen::Settings:
      apply_settings_button(state, code);
      break;
    case Screen::QrLogin:
      apply_qr_login_button(state, code);
      break;
    case Screen::VoiceDictation:
      apply_dictation_button(state, code);
      break;
    case Screen::Update:
      handle_update_button(state, code);
      break;
    case Screen::Chats:
      apply_chats_button(state, code);
      break;
  }
}

}  // namespace zanli
