/*
 * Draws the AI settings panel with a panel-local Painter. The box is sized from the screen,
 * draw_panel_frame returns a painter whose origin is the panel, and each settings field is one
 * text line at a fixed offset inside it.
 */
#include "screens/settings/settings_panel.h"

#include <algorithm>

#include "graphics/theme.h"
#include "provider/provider.h"
#include "screens/panel_frame.h"

namespace zanli {

namespace {

// Takes the text by value and upper-cases only ASCII a to z; multi-byte UTF-8 bytes lie outside
// that range and stay as they are.
std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string settings_key_text(const AiSettings& settings) {
  if (settings.api_key.empty()) {
    return "(No key configured - scan QR code [SELECT] on phone to link)";
  }
  // A non-empty key never shows its characters: it becomes a fixed mask of 28 repeated three-byte
  // characters, whatever its length.
  std::string dots;
  for (int i = 0; i < 28; ++i) dots += "\xE2\x80\xA2";
  return dots + " (Key Active)";
}

Rect settings_panel_box(std::int32_t screen_w, std::int32_t screen_h) {
  // The box is at most 680 by 420, with 30 pixels kept on each side and 50 above and below.
  return centered_box(screen_w, screen_h, std::min(screen_w - 60, 680),
                      std::min(screen_h - 100, 420));
}

void draw_settings_panel(const Painter& screen, const Theme& theme, const AiSettings& settings) {
  const PanelPalette& palette = theme.panel;
  const Rect box = settings_panel_box(screen.surface_w(), screen.surface_h());
  const Painter panel = draw_panel_frame(screen, box, panel_style(palette, 16), palette);
  draw_panel_title(panel, box.w, "AI SETTINGS & MODEL CONFIG", 34, 26, palette);
  panel.text("Provider:  " + upper_ascii(settings.provider), 28, 80, 0xFFFFFFFF, 18.0f);
  panel.text("Model:     " + settings.model, 28, 120, ACCENT_SKY, 18.0f);
  panel.text("Endpoint:  " + default_base_url(settings.provider), 28, 160, 0xFF9CA3AF, 15.0f);
  panel.text("API Key:   " + settings_key_text(settings), 28, 200, 0xFFF59E0B, 16.0f);
  panel.text("Tip: Press [SELECT] to open Phone QR for fast 1-tap login!", 28, 250, ACCENT_SKY,
             16.0f);
  panel.text_centered("Press [B] to return to chat", box.h - 24, palette.footer, 16.0f);
}

}  // namespace zanli
