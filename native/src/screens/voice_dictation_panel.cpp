/*
 * Draws the voice dictation panel straight into the framebuffer: a pulsing microphone ring, eleven
 * level bars and a status line, with the status text and bar heights computed by helpers that
 * depend only on the DictationView.
 */
#include "screens/voice_dictation_panel.h"

#include <algorithm>
#include <cmath>

#include "graphics/primitives.h"
#include "graphics/text.h"
#include "screens/panels.h"
#include "text/utf8.h"

namespace zanli {

namespace {

Color bar_color(int k) {
  switch (std::abs(k % 4)) {  // the remainder takes the sign of k
    case 0:
      return 0xFF38BDF8;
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
  // The provider is compared lower-cased, so any casing of openai selects the Whisper text;
  // everything else, empty included, reads Gemini.
  if (to_lower(view.provider) == "openai") return "[...] Transcribing speech with Whisper...";
  return "[...] Transcribing speech with Gemini...";
}

int dictation_bar_height(const DictationView& view, int k) {
  if (view.transcribing) return 12;
  const double level = std::abs(26.0 * std::sin(8.0 * view.seconds + 0.7 * k));
  return std::min(static_cast<int>(std::floor(level)) + 10, 60);
}

void draw_voice_dictation_panel(Graphics& graphics, const DictationView& view) {
  Framebuffer& fb = graphics.surface();
  const PanelBox p = draw_panel_frame(fb, Screen::VoiceDictation);
  draw_panel_title(graphics, p, "GEMINI VOICE DICTATION", 28);
  // draw_panel_frame returns the box in screen coordinates, so every vertical position adds p.y
  // and cx includes p.x.
  const int cx = p.x + p.w / 2;

  // Truncation keeps r in -5..5, so the ring grows from 70 to 90 pixels around a centre 160 below
  // the panel top.
  const int r = static_cast<int>(5.0 * std::sin(6.0 * view.seconds));  // toward zero
  fill_rounded_rect(fb, cx - 40 - r, p.y + 120 - r, 80 + 2 * r, 80 + 2 * r, 40, 0x3038BDF8);
  fill_rounded_rect(fb, cx - 34, p.y + 126, 68, 68, 34, 0xFF1E3A8A);
  draw_mic_icon(fb, cx, p.y + 160, 28, 0xFF38BDF8);

  for (int k = -5; k <= 5; ++k) {
    const int h = dictation_bar_height(view, k);
    fill_rounded_rect(fb, cx - 3 + 22 * k, p.y + 220 - h / 2, 6, h, 3, bar_color(k));
  }

  draw_centered_text(graphics, dictation_status_text(view), p.y + 260, 0xFFF3F4F6, 20.0f);
  draw_centered_text(graphics, "[A] Stop & Send Prompt     [B] Cancel", p.y + 334, PANEL_FOOTER,
                     16.0f);
}

}  // namespace zanli
