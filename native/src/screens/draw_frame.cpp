#include "screens/draw_frame.h"

#include "graphics/painter.h"
#include "graphics/text.h"
#include "graphics/theme.h"
#include "screens/chat/chat_screen.h"
#include "screens/chats/chats_panel.h"
#include "screens/keyboard/keyboard_panel.h"
#include "screens/presets/presets_panel.h"
#include "screens/qr_login/qr_panel.h"
#include "screens/settings/settings_panel.h"
#include "screens/update/update_panel.h"
#include "screens/voice_dictation/voice_dictation_panel.h"
#include "state/app_state.h"

namespace zanli {

namespace {

// What a screen blanked by POWER shows: the panel's black, lit as little as it can be.
constexpr Color BLANK_SCREEN = 0xFF000000;

DictationView dictation_view(const AppState& state, Instant now) {
  return {seconds_between(state.app_started_at, now), state.transcribing, state.settings.provider};
}

}  // namespace

// The run loop draws only when the frame would change (state/frame_key.h): whatever is read here
// must be a value of AppState, and a picture that reads the clock must be listed in
// frame_reads_clock.
void ScreenRenderer::draw(const AppState& state) {
  Graphics& graphics = *graphics_;
  const Instant now = state.now();
  const Theme& theme = choose_theme(state.settings.theme);
  const Painter screen(graphics);
  speaking_underlay_.valid = false;
  if (state.screen_blanked) {
    clear(graphics.surface(), BLANK_SCREEN);
    return;
  }
  // Every panel starts with a store of its backdrop over the whole screen, so the chat view
  // under it would never show: it is drawn only when no panel covers it.
  switch (state.screen) {
    case Screen::Chat:
      draw_chat_screen(graphics, theme, state, now, chat_cache_, &speaking_underlay_);
      break;
    case Screen::Keyboard:
      draw_keyboard(screen, theme, state.keyboard);
      break;
    case Screen::Presets:
      draw_presets_panel(screen, theme, state.preset_index);
      break;
    case Screen::Settings:
      draw_settings_panel(screen, theme, state.settings);
      break;
    case Screen::QrLogin:
      draw_qr_panel(screen, theme,
                    {state.local_ip, state.key_linked_at.has_value(), &state.settings, &qr_cache_});
      break;
    case Screen::VoiceDictation:
      draw_voice_dictation_panel(screen, theme, dictation_view(state, now));
      break;
    case Screen::Update:
      draw_update_panel(screen, theme, state.update_state);
      break;
    case Screen::Chats:
      draw_chats_panel(
          screen, theme,
          {&state.saved_chats.view, state.saved_chats.file, state.settings.save_chats});
      break;
  }
}

void ScreenRenderer::draw_clock_only(const AppState& state) {
  Graphics& graphics = *graphics_;
  Framebuffer& fb = graphics.surface();
  const Instant now = state.now();
  if (state.screen == Screen::VoiceDictation) {
    // The whole panel drawn again through a clip: every pixel in it comes out as in a whole
    // frame, and none outside it is touched.
    const Painter screen(graphics);
    const Rect region = voice_dictation_animation_box(screen.surface_w(), screen.surface_h());
    draw_voice_dictation_panel(screen.clipped_to(region), choose_theme(state.settings.theme),
                               dictation_view(state, now));
    set_damage(fb, {intersection(screen.to_pixels(region), surface_rect(fb))});
    return;
  }
  if (state.screen == Screen::Chat && state.speaking() && speaking_underlay_.valid) {
    set_damage(fb, {redraw_speaking_indicator(graphics, state, now, speaking_underlay_)});
    return;
  }
  draw(state);
}

}  // namespace zanli
