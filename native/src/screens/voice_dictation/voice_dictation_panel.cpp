/*
 * Draws the voice dictation panel: a framed box, a microphone disc with a clock-driven pulse ring,
 * eleven level bars and a status line. voice_dictation_animation_box derives, from the same
 * constants, the only region that changes while just the clock moves.
 */
#include "screens/voice_dictation/voice_dictation_panel.h"

#include <algorithm>
#include <cmath>

#include "graphics/theme.h"
#include "names/provider_name.h"
#include "screens/panel_frame.h"

namespace zanli {

namespace {

// The pulse ring grows and shrinks by up to PULSE_SWING around its 80-pixel circle; the level
// bars, BARS_EACH_SIDE on either side of the centre, reach at most BAR_MAX_HEIGHT.
constexpr int PULSE_SWING = 5;
constexpr int PULSE_TOP = 120;
constexpr int PULSE_SIZE = 80;
constexpr int BARS_EACH_SIDE = 5;
constexpr int BAR_PITCH = 22;
constexpr int BAR_WIDTH = 6;
constexpr int BAR_MIDDLE = 220;
constexpr int BAR_MAX_HEIGHT = 60;

// Cycles four colours by the absolute remainder of k modulo 4, so bars at k and -k match: k = -5
// gives remainder -1, index 1, the same as k = 5.
Color bar_color(int k) {
  switch (std::abs(k % 4)) {  // the remainder takes the sign of k
    case 0:
      return ACCENT_SKY;
    case 1:
      return 0xFF818CF8;
    case 2:
      return 0xFF4285F4;
    default:
      return 0xFFF472B6;
  }
}

}  // namespace

std::string_view dictation_status_text(const DictationView& view) {
  if (!view.transcribing) return "[MIC] Listening... Speak into TrimUI microphone";
  if (provider_name(view.provider) == ProviderName::OpenAi)
    return "[...] Transcribing speech with Whisper...";
  return "[...] Transcribing speech with Gemini...";
}

// While listening, |26 sin(8t + 0.7k)| is floored and raised by 10, giving 10..36; at t = 0, k = 0
// the bar is 10. The 0.7k phase makes neighbours differ.
int dictation_bar_height(const DictationView& view, int k) {
  if (view.transcribing) return 12;
  const double level = std::abs(26.0 * std::sin(8.0 * view.seconds + 0.7 * k));
  return std::min(static_cast<int>(std::floor(level)) + 10, BAR_MAX_HEIGHT);
}

Rect voice_dictation_panel_box(std::int32_t screen_w, std::int32_t screen_h) {
  return centered_box(screen_w, screen_h, std::min(screen_w - 80, 640), 360);
}

Rect voice_dictation_animation_box(std::int32_t screen_w, std::int32_t screen_h) {
  const Rect box = voice_dictation_panel_box(screen_w, screen_h);
  const int cx = box.x + box.w / 2;
  // With five bars each side at pitch 22 and width 6, half_w = 113; top is box.y + 115 for the
  // largest ring, bottom is box.y + 250 for a 60-pixel bar centred on 220.
  const int half_w = BARS_EACH_SIDE * BAR_PITCH + BAR_WIDTH / 2;
  const int top = box.y + PULSE_TOP - PULSE_SWING;
  const int bottom = box.y + BAR_MIDDLE + BAR_MAX_HEIGHT / 2;
  return {cx - half_w, top, 2 * half_w, bottom - top};
}

void draw_voice_dictation_panel(const Painter& screen, const Theme& theme,
                                const DictationView& view) {
  const PanelPalette& palette = theme.panel;
  const Rect box = voice_dictation_panel_box(screen.surface_w(), screen.surface_h());
  // The returned painter draws in panel-local coordinates, so cx is box.w / 2 and the vertical
  // offsets need no box.y.
  const Painter panel = draw_panel_frame(screen, box, panel_style(palette, 20), palette);
  draw_panel_title(panel, box.w, "GEMINI VOICE DICTATION", 34, 28, palette);
  const int cx = box.w / 2;

  // r lies in -5..5, so the ring spans 70..90 pixels around the disc centre at 160.
  const int r = static_cast<int>(PULSE_SWING * std::sin(6.0 * view.seconds));  // toward zero
  panel.fill_rounded(
      {cx - PULSE_SIZE / 2 - r, PULSE_TOP - r, PULSE_SIZE + 2 * r, PULSE_SIZE + 2 * r},
      PULSE_SIZE / 2, 0x3038BDF8);
  panel.fill_rounded({cx - 34, 126, 68, 68}, 34, RAISED_NAVY);
  panel.mic_icon(cx, 160, 28, ACCENT_SKY);

  for (int k = -BARS_EACH_SIDE; k <= BARS_EACH_SIDE; ++k) {
    const int h = dictation_bar_height(view, k);
    panel.fill_rounded({cx - BAR_WIDTH / 2 + BAR_PITCH * k, BAR_MIDDLE - h / 2, BAR_WIDTH, h},
                       BAR_WIDTH / 2, bar_color(k));
  }

  panel.text_centered(dictation_status_text(view), 260, 0xFFF3F4F6, 20.0f);
  panel.text_centered("[A] Stop & Send Prompt     [B] Cancel", 334, palette.footer, 16.0f);
}

}  // namespace zanli
