/*
 * Maps a button on the on-screen keyboard to a cursor move, a key press or a direct edit of
 * `keyboard.input_text`. A key press returns an outcome, and only the dictation and send outcomes
 * reach beyond the keyboard, through the shared actions. B and Menu leave for the chat screen.
 */
#include "screens/keyboard/keyboard_buttons.h"

#include <utility>
#include <variant>

#include "actions/shared_actions.h"
#include "conversation/conversation_state.h"
#include "state/app_state.h"

namespace zanli {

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
      // Any other outcome has already been handled inside `press_key` and needs nothing here.
      if (std::holds_alternative<KeyStartsDictation>(outcome)) {
        start_dictation_keeping_speech(state);
      } else if (auto* send = std::get_if<KeySendsPrompt>(&outcome)) {
        // The prompt is moved out of the outcome, which is not used again.
        send_prompt(state, std::move(send->prompt));
      }
      break;
    }
    case ButtonCode::B:
    case ButtonCode::Menu:
      // Leaving does not clear `input_text`, so the text is still there when the keyboard opens
      // again.
      state.screen = Screen::Chat;
      break;
    case ButtonCode::Backspace:
      remove_last_character(keyboard.input_text);
      break;
    case ButtonCode::Space:
      // Space and Backspace edit the text directly without moving the cursor or going through
      // `press_key`.
      keyboard.input_text.push_back(' ');
      break;
    default:
      break;
  }
}

}  // namespace zanli
