/*
 * Turns a button press on the Chats screen into changes of `state.saved_chats.view` and of the
 * current screen. Opening and deleting go through `open_selected_chat` and `delete_selected_chat`.
 * Deleting takes two presses of X, and any move or B in between cancels it.
 */
#include "screens/chats/chats_buttons.h"

#include "conversation/saved_chat.h"
#include "state/app_state.h"

namespace zanli {

void apply_chats_button(AppState& state, ButtonCode code) {
  ChatsScreenView& view = state.saved_chats.view;
  // Clears a pending delete and the name of the chat being opened, so the list shows neither the
  // question nor "Opening..." on the next visit.
  const auto back_to_chat = [&] {
    view.confirming_delete = false;
    view.opening.reset();
    state.screen = Screen::Chat;
  };
  switch (code) {
    case ButtonCode::Up:
      view.confirming_delete = false;
      // Moving either way cancels a pending delete, so the second X always applies to the row the
      // question was asked about.
      if (view.selected > 0) --view.selected;
      break;
    case ButtonCode::Down:
      view.confirming_delete = false;
      // On an empty list `0 + 1 < 0` is false, so the selection stays at 0.
      if (view.selected + 1 < view.chats.size()) ++view.selected;
      break;
    case ButtonCode::A:
      if (!view.confirming_delete) open_selected_chat(state);
      break;
    // The first X only asks, and only when the selection is a real row. The second X deletes.
    case ButtonCode::X:
      if (view.confirming_delete) {
        delete_selected_chat(state);
      } else if (view.selected < view.chats.size()) {
        view.confirming_delete = true;
      }
      break;
    case ButtonCode::B:
      if (view.confirming_delete) {
        view.confirming_delete = false;
      } else {
        back_to_chat();
      }
      break;
    case ButtonCode::L2:
    case ButtonCode::Menu:
      back_to_chat();
      break;
    default:
      break;
  }
}

}  // namespace zanli
