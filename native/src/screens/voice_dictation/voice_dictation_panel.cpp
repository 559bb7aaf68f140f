#include "screens/voice_dictation/voice_dictation_panel.h"

#include <algorithm>
#include <cmath>

#include "provider/provider_name.h"
#include "screens/panel_frame.h"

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
  if (provider_name(view.provider) == ProviderName::OpenAi)
    return "[...] Transcribing speech with Whisper...";
  return "[...] Transcribing speech with Gemini...";
}

int dictation_bar_height(const DictationView& view, int k) {
  if (view.transcribing) return 12;
  const double level = std::abs(26.0 * std::sin(8.0 * view.seconds + 0.7 * k));
  return std::min(static_cast<int>(std::floor(level)) + 10, 60);
}

Rect voice_dictation_panel_box(std::int32_t screen_w, std::int32_t screen_h) {
  return centered_box(screen_w, screen_h, std::min(screen_w - 80, 640), 360);
}

void draw_voice_dictation_panel(const Painter& screen, const Theme& theme,
                                const DictationView& view) {
  const PanelPalette& palette = theme.panel;
  const Rect box = voice_dictation_panel_box(screen.surface_w(), screen.surface_h());
  const Painter panel = draw_panel_frame(screen, box, panel_style(palette, 20), palette);
  draw_panel_title(panel, box.w, "GEMINI VOICE DICTATION", 34, 28, palette);
  const int cx = box.w / 2;

  const int r = static_cast<int>(5.0 * std::sin(6.0 * view.seconds));  // toward zero
  panel.fill_rounded({cx - 40 - r, 120 - r, 80 + 2 * r, 80 + 2 * r}, 40, 0x3038BDF8);
  panel.fill_rounded({cx - 34, 126, 68, 68}, 34, 0xFF1E3A8A);
  panel.mic_icon(cx, 160, 28, 0xFF38BDF8);

  for (int k = -5; k <= 5; ++k) {
    const int h = dictation_bar_height(view, k);
    panel.fill_rounded({cx - 3 + 22 * k, 220 - h / 2, 6, h}, 3, bar_color(k));
  }

  panel.text_centered(dictation_status_text(view), 260, 0xFFF3F4F6, 20.0f);
  panel.text_centered("[A] Stop & Send Prompt     [B] Cancel", 334, palette.footer, 16.0f);
}

}  // namespace zanli
