/*
 * Applies one button press on the presets panel to AppState: Up and Down move preset_index through
 * the table without wrapping, A copies the chosen prompt into the keyboard input and opens the
 * keyboard, and B and Menu return to chat.
 */
#include "screens/presets/presets_buttons.h"

#include <algorithm>
#include <string>

#include "conversation/prompt_tables.h"
#include "state/app_state.h"

namespace zanli {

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

}  // namespace zanli
