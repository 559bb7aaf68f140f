/*
 * Handles buttons on the chat screen, which has two modes. With a transcript present, Up and Down
 * scroll and Left and Right move across the three dock buttons. With no messages, the arrows move
 * starter_focus over the starter cards and the dock. A picks from whichever is focused, and B
 * steps back one layer at a time. The remaining buttons open other screens or change settings.
 */
#include "screens/chat/chat_buttons.h"

#include <algorithm>
#include <string>

#include "actions/exit_paths.h"
#include "actions/shared_actions.h"
#include "conversation/answer_stream.h"
#include "conversation/prompt_tables.h"
#include "conversation/saved_chat.h"
#include "conversation/starter_focus.h"
#include "state/app_state.h"

namespace zanli {

namespace {

// Up adds 60 to scroll_offset up to 4000, and Down takes 60 off down to 0. For example, 3980 plus
// 60 gives 4000.
constexpr int SCROLL_STEP = 60;
constexpr int MAX_SCROLL = 4000;
// After the 3 subtracted in press_a_on_chat, this focus is dock button 1, the microphone.
constexpr unsigned MIC_DOCK_FOCUS = 4;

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
    // A starter card pre-fills the keyboard with its prompt instead of sending it.
    state.keyboard.input_text = std::string(STARTER_CARDS[state.starter_focus].prompt);
    state.screen = Screen::Keyboard;
    return;
  }
  // A focus past the cards maps onto the dock by subtracting 3, so 4 opens dictation.
  press_dock_button(state, state.starter_focus - 3);
}

void press_b_on_chat(AppState& state) {
  // One layer per press: a streaming answer is stopped first, then speech, and only then does a
  // new conversation begin.
  if (stop_answer_stream(state)) return;
  if (state.speaking()) {
    stop_speech(*state.speech);
    return;
  }
  // The conversation stays saved; the next prompt starts a new one.
  if (!state.messages.empty()) start_new_chat(state);
  // The focus moves to the microphone even when there were no messages to clear.
  state.starter_focus = MIC_DOCK_FOCUS;
}

}  // namespace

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
        // dock_focus stays within 0 to 2, matching the three dock buttons.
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
      start_dictation(state);
      break;
    case ButtonCode::L2:
      open_chats_screen(state);
      break;
    case ButtonCode::L1:
    // L1 and R1 do the same thing.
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

}  // namespace zanli
