/*
 * Draws the settings panel directly with Graphics. The frame is drawn for Screen::Settings, and
 * each field line is offset from the returned box's corner, 28 pixels in from its left edge.
 */
#include "screens/settings_panel.h"

#include "graphics/text.h"
#include "provider/provider.h"
#include "screens/panels.h"

namespace zanli {

namespace {

// Upper-cases ASCII letters only and leaves every other byte unchanged.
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
  std::string dots;
  // The key's length and content stay hidden behind a fixed mask of 28 characters.
  for (int i = 0; i < 28; ++i) dots += "\xE2\x80\xA2";
  return dots + " (Key Active)";
}

void draw_settings_panel(Graphics& graphics, const AiSettings& settings) {
  const PanelBox p = draw_panel_frame(graphics.surface(), Screen::Settings);
  draw_panel_title(graphics, p, "AI SETTINGS & MODEL CONFIG", 26);
  // Field lines then step down from the panel top at 80, 120, 160, 200 and 250.
  const int x = p.x + 28;
  graphics.draw_text("Provider:  " + upper_ascii(settings.provider), x, p.y + 80, 0xFFFFFFFF,
                     18.0f);
  graphics.draw_text("Model:     " + settings.model, x, p.y + 120, 0xFF38BDF8, 18.0f);
  graphics.draw_text("Endpoint:  " + default_base_url(settings.provider), x, p.y + 160, 0xFF9CA3AF,
                     15.0f);
  graphics.draw_text("API Key:   " + settings_key_text(settings), x, p.y + 200, 0xFFF59E0B, 16.0f);
  graphics.draw_text("Tip: Press [SELECT] to open Phone QR for fast 1-tap login!", x, p.y + 250,
                     0xFF38BDF8, 16.0f);
  // The footer y is measured from the panel's bottom edge, 24 pixels above it.
  draw_centered_text(graphics, "Press [B] to return to chat", p.y + p.h - 24, PANEL_FOOTER, 16.0f);
}

}  // namespace zanli
