#include "screens/draw_frame.h"

#include "conversation/chat_view.h"
#include "graphics/qr_panel.h"
#include "graphics/text.h"
#include "graphics/theme.h"
#include "keyboard/keyboard_panel.h"
#include "screens/presets_panel.h"
#include "screens/settings_panel.h"
#include "screens/voice_dictation_panel.h"
#include "state/app_state.h"
#include "update_screen/update_screen.h"

namespace zanli {

// The run loop draws only when the frame would change (app/frame_key.h): whatever is read here
// must be a value of AppState, and a picture that reads the clock must be listed in
// frame_reads_clock.
void ScreenRenderer::draw(const AppState& state) {
  Graphics& graphics = *graphics_;
  const Instant now = state.now();
  // Every panel starts with a store of its backdrop over the whole screen, so the chat view
  // under it would never show: it is drawn only when no panel covers it.
  switch (state.screen) {
    case Screen::Chat:
      draw_chat_layer(state, now);
      break;
    case Screen::Keyboard:
      draw_keyboard(graphics, state.keyboard);
      break;
    case Screen::Presets:
      draw_presets_panel(graphics, state.preset_index);
      break;
    case Screen::Settings:
      draw_settings_panel(graphics, state.settings);
      break;
    case Screen::QrLogin:
      draw_qr_panel(graphics,
                    {state.local_ip, state.key_linked_at.has_value(), &state.settings, &qr_cache_});
      break;
    case Screen::VoiceDictation:
      draw_voice_dictation_panel(graphics, {seconds_between(state.app_started_at, now),
                                            state.transcribing, state.settings.provider});
      break;
    case Screen::Update:
      draw_update_screen(graphics, state.update_state);
      break;
  }
}

void ScreenRenderer::draw_chat_layer(const AppState& state, Instant now) {
  Graphics& graphics = *graphics_;
  const Theme& theme = choose_theme(state.settings.theme);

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
  draw_chat_view(graphics, theme, view, chat_cache_);

  if (state.speaking()) {
    draw_speaking_indicator(graphics, seconds_between(state.speech_started_at, now));
  }
}

}  // namespace zanli
