// The button tables of every screen. Sections: Chat, Keyboard, Presets, Settings and QrLogin,
// VoiceDictation, dispatch.
#include "screens/apply_button.h"

#include <algorithm>
#include <variant>

#include "actions/exit_paths.h"
#include "actions/shared_actions.h"
#include "conversation/conversation_state.h"
#include "conversation/prompt_tables.h"
#include "conversation/starter_focus.h"
#include "state/app_state.h"
#include "update_screen/update_buttons.h"

namespace zanli {

namespace {

constexpr int SCROLL_STEP = 60;
constexpr int MAX_SCROLL = 4000;
constexpr unsigned MIC_DOCK_FOCUS = 4;

// ---- Chat ----

// A dock button: 0 keyboard, 1 microphone, 2 QR pairing.
void press_dock_button(AppState& state, unsigned button) {
  switch (button) {
    case 0:
      state.screen = Screen::Keyboard;
      break;
    case 1:
      start_dictation(state);
      break;
    case 2:
      enter_qr_login(state);
      break;
    default:
      break;
  }
}

void press_a_on_chat(AppState& state) {
  if (!state.messages.empty()) {
    press_dock_button(state, state.dock_focus);
    return;
  }
  if (state.starter_focus < STARTER_CARDS.size()) {
    state.keyboard.input_text = std::string(STARTER_CARDS[state.starter_focus].prompt);
    state.screen = Screen::Keyboard;
    return;
  }
  press_dock_button(state, state.starter_focus - 3);
}

void press_b_on_chat(AppState& state) {
  if (state.speaking()) {
    stop_speech(*state.speech);
    return;
  }
  if (!state.messages.empty()) {
    state.messages.clear();
    state.scroll_offset = 0;
  }
  state.starter_focus = MIC_DOCK_FOCUS;
}

void apply_chat_button(AppState& state, ButtonCode code) {
  const bool transcript = !state.messages.empty();
  switch (code) {
    case ButtonCode::Up:
      if (transcript) {
        state.scroll_offset = std::min(state.scroll_offset + SCROLL_STEP, MAX_SCROLL);
      } else {
        state.starter_focus = starter_focus_up(state.starter_focus);
      }
      break;
    case ButtonCode::Down:
      if (transcript) {
        state.scroll_offset = std::max(state.scroll_offset - SCROLL_STEP, 0);
      } else {
        state.starter_focus = starter_focus_down(state.starter_focus);
      }
      break;
    case ButtonCode::Left:
      if (transcript) {
        if (state.dock_focus > 0) --state.dock_focus;
      } else {
        state.starter_focus = starter_focus_left(state.starter_focus);
      }
      break;
    case ButtonCode::Right:
      if (transcript) {
        if (state.dock_focus < 2) ++state.dock_focus;
      } else {
        state.starter_focus = starter_focus_right(state.starter_focus);
      }
      break;
    case ButtonCode::A:
      press_a_on_chat(state);
      break;
    case ButtonCode::B:
      press_b_on_chat(state);
      break;
    case ButtonCode::X:
      state.screen = Screen::Keyboard;
      break;
    case ButtonCode::Y:
    case ButtonCode::L2:
      start_dictation(state);
      break;
    case ButtonCode::L1:
    case ButtonCode::R1:
      switch_provider_and_save(state);
      break;
    case ButtonCode::R2:
      toggle_voice_output(state);
      break;
    case ButtonCode::Select:
      enter_qr_login(state);
      break;
    case ButtonCode::Start:
      open_update_screen(state);
      break;
    case ButtonCode::Menu:
      exit_on_menu(state);
      break;
    default:
      break;
  }
}

// ---- Keyboard ----

void apply_keyboard_button(AppState& state, ButtonCode code) {
  Keyboard& keyboard = state.keyboard;
  switch (code) {
    case ButtonCode::Up:
      move_cursor(keyboard, CursorMove::Up);
      break;
    case ButtonCode::Down:
      move_cursor(keyboard, CursorMove::Down);
      break;
    case ButtonCode::Left:
      move_cursor(keyboard, CursorMove::Left);
      break;
    case ButtonCode::Right:
      move_cursor(keyboard, CursorMove::Right);
      break;
    case ButtonCode::A: {
      KeyOutcome outcome = press_key(keyboard);
      if (std::holds_alternative<KeyStartsDictation>(outcome)) {
        start_dictation_keeping_speech(state);
      } else if (auto* send = std::get_if<KeySendsPrompt>(&outcome)) {
        send_prompt(state, std::move(send->prompt));
      }
      break;
    }
    case ButtonCode::B:
    case ButtonCode::Menu:
      state.screen = Screen::Chat;
      break;
    case ButtonCode::Backspace:
      remove_last_character(keyboard.input_text);
      break;
    case ButtonCode::Space:
      keyboard.input_text.push_back(' ');
      break;
    default:
      break;
  }
}

// ---- Presets ----

void apply_presets_button(AppState& state, ButtonCode code) {
  const unsigned last = static_cast<unsigned>(QUICK_PRESETS.size()) - 1;
  switch (code) {
    case ButtonCode::Up:
      if (state.preset_index > 0) --state.preset_index;
      break;
    case ButtonCode::Down:
      if (state.preset_index < last) ++state.preset_index;
      break;
    case ButtonCode::A:
      state.keyboard.input_text =
          std::string(QUICK_PRESETS[std::min(state.preset_index, last)].prompt);
      state.screen = Screen::Keyboard;
      break;
    case ButtonCode::B:
    case ButtonCode::Menu:
      state.screen = Screen::Chat;
      break;
    default:
      break;
  }
}

// ---- Settings and QrLogin ----

void apply_return_button(AppState& state, ButtonCode code) {
  if (code == ButtonCode::A || code == ButtonCode::B || code == ButtonCode::Menu) {
    reload_and_return(state);
  }
}

// ---- VoiceDictation ----

void apply_dictation_button(AppState& state, ButtonCode code) {
  switch (code) {
    case ButtonCode::A:
    case ButtonCode::Y:
    case ButtonCode::L2:
      confirm_dictation(state);
      break;
    case ButtonCode::B:
    case ButtonCode::Menu:
      cancel_dictation(state);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Dispatch ----

void apply_button(AppState& state, ButtonCode code) {
  if (code == ButtonCode::VolumeUp || code == ButtonCode::VolumeDown) {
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
    case Screen::QrLogin:
      apply_return_button(state, code);
      break;
    case Screen::VoiceDictation:
      apply_dictation_button(state, code);
      break;
    case Screen::Update:
      handle_update_button(state, code);
      break;
  }
}

}  // namespace zanli
