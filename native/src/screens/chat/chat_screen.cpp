#include "screens/chat/chat_screen.h"

#include "state/app_state.h"

namespace zanli {

void draw_chat_screen(Graphics& graphics, const Theme& theme, const AppState& state, Instant now,
                      ChatViewCache& cache) {
  ChatView view;
  view.messages = &state.messages;
  view.thinking = state.thinking;
  view.scroll_offset = state.scroll_offset;
  view.starter_focus = state.starter_focus;
  view.dock_focus = state.dock_focus;
  view.provider = state.settings.provider;
  view.model = state.settings.model;
  view.voice_on = state.settings.voice_output;
  if (state.pending_update) view.update_version = state.pending_update->version;
  draw_chat_view(graphics, theme, view, cache);

  if (state.speaking()) {
    draw_speaking_indicator(graphics, seconds_between(state.speech_started_at, now));
  }
}

}  // namespace zanli
