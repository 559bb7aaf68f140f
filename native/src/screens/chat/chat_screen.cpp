/*
 * Draws the chat screen from AppState through draw_chat_view. While speech plays, it keeps a copy
 * of the pixels under the speaking pill. redraw_speaking_indicator can then put those pixels back
 * and draw only the animated pill, without drawing the whole chat view again.
 */
#include "screens/chat/chat_screen.h"

#include "graphics/painter.h"
#include "graphics/text.h"
#include "state/app_state.h"

namespace zanli {

namespace {

Rect speaking_region(Graphics& graphics) {
  const Painter screen(graphics);
  const SpeakingIndicatorLayout at =
      speaking_indicator_layout(graphics, screen.surface_w(), screen.surface_h());
  // The pill rectangle is clipped to the surface, so save_region and restore_region only touch
  // pixels that exist.
  return intersection(screen.to_pixels({at.pill_x, at.pill_y, at.pill_w, SPEAKING_PILL_HEIGHT}),
                      surface_rect(graphics.surface()));
}

}  // namespace

void draw_chat_screen(Graphics& graphics, const Theme& theme, const AppState& state, Instant now,
                      ChatViewCache& cache, SpeakingUnderlay* underlay) {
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

  // Cleared on every full draw, so a copy from an earlier frame is never used after speech ends.
  if (underlay) underlay->valid = false;
  if (state.speaking()) {
    if (underlay) {
      underlay->region = speaking_region(graphics);
      // Saved after the chat view is drawn and before the pill covers it, so the copy holds the
      // background under the pill.
      underlay->pixels = save_region(graphics.surface(), underlay->region);
      underlay->valid = true;
    }
    draw_speaking_indicator(graphics, seconds_between(state.speech_started_at, now));
  }
}

Rect redraw_speaking_indicator(Graphics& graphics, const AppState& state, Instant now,
                               const SpeakingUnderlay& underlay) {
  // Needs an underlay saved by draw_chat_screen over the same chat view; the old pill is erased
  // before the new one is drawn.
  restore_region(graphics.surface(), underlay.region, underlay.pixels);
  draw_speaking_indicator(graphics, seconds_between(state.speech_started_at, now));
  return underlay.region;
}

}  // namespace zanli
