/*
 * Panel helpers that work straight on the `Framebuffer` and take the `Screen` value. `panel_box`
 * gives each screen's placement and `panel_style` its look. `draw_panel_frame` combines the two
 * and returns the box, so `draw_panel_title` and callers can place content relative to it.
 */
#include "screens/panels.h"

#include <algorithm>

#include "graphics/primitives.h"
#include "graphics/text.h"

namespace zanli {

namespace {
constexpr Color DIM_BACKDROP = 0xEE0B0F14;
constexpr Color BLUE_OUTLINE = 0xFF4285F4;
}  // namespace

PanelBox panel_box(Screen screen, int screen_w, int screen_h) {
  const int w = screen_w;
  const int h = screen_h;
  PanelBox box;
  switch (screen) {
    case Screen::Chat:
      // The chat screen has no panel: its box is returned as default-constructed.
      return box;
    case Screen::Keyboard:
      // The keyboard is anchored 20 pixels above the bottom edge instead of centred. On 1280x720
      // it is 840x380 at (220, 320).
      box.w = std::min(w - 60, 840);
      box.h = std::min(55 * h / 100, 380);
      box.x = (w - box.w) / 2;
      box.y = h - box.h - 20;
      return box;
    case Screen::Presets:
      box.w = std::min(w - 60, 680);
      box.h = std::min(h - 80, 480);
      break;
    case Screen::Settings:
      box.w = std::min(w - 60, 680);
      box.h = std::min(h - 100, 420);
      break;
    case Screen::QrLogin:
      box.w = std::min(w - 60, 820);
      box.h = std::min(h - 60, 520);
      break;
    case Screen::VoiceDictation:
      box.w = std::min(w - 80, 640);
      // The dictation panel's height is fixed, whatever the screen height.
      box.h = 360;
      break;
    case Screen::Update:
      box.w = std::min(w - 60, 840);
      box.h = std::min(h - 60, 520);
      break;
  }
  // Every screen that reaches here is centred: Presets on 1280x720 is 680x480 at (300, 120).
  box.x = (w - box.w) / 2;
  box.y = (h - box.h) / 2;
  return box;
}

PanelStyle panel_style(Screen screen) {
  switch (screen) {
    case Screen::Keyboard:
      // The keyboard's backdrop is more transparent than the dimmed one used elsewhere.
      return {0xD0080C14, 16, BLUE_OUTLINE};
    case Screen::Presets:
    case Screen::Settings:
      return {DIM_BACKDROP, 16, BLUE_OUTLINE};
    case Screen::Update:
      return {DIM_BACKDROP, 20, 0xFF38BDF8};
    default:
      break;
  }
  return {DIM_BACKDROP, 20, BLUE_OUTLINE};
}

PanelBox draw_panel_frame(Framebuffer& fb, Screen screen) {
  const int w = static_cast<int>(fb.width);
  const int h = static_cast<int>(fb.height);
  const PanelBox box = panel_box(screen, w, h);
  const PanelStyle style = panel_style(screen);
  // The whole framebuffer is filled with the backdrop before the box, so everything drawn earlier
  // is covered or tinted by it.
  fill_rect(fb, 0, 0, w, h, style.backdrop);
  fill_rounded_rect(fb, box.x, box.y, box.w, box.h, style.radius, PANEL_FILL);
  draw_rounded_rect(fb, box.x, box.y, box.w, box.h, style.radius, 2, style.outline);
  return box;
}

void draw_panel_title(Graphics& graphics, const PanelBox& box, std::string_view title,
                      int sparkle_dy) {
  Framebuffer& fb = graphics.surface();
  draw_sparkle(fb, box.x + 34, box.y + sparkle_dy, 12);
  graphics.draw_text(title, box.x + 56, box.y + sparkle_dy - 10, 0xFFFFFFFF, 22.0f);
  fill_rect(fb, box.x + 20, box.y + sparkle_dy + 28, box.w - 40, 1, PANEL_SEPARATOR);
}

void draw_centered_text(Graphics& graphics, std::string_view text, int y, Color color, float size) {
  const int w = static_cast<int>(graphics.surface().width);
  // Text wider than the surface gets a negative x and is cut on both sides.
  graphics.draw_text(text, (w - graphics.measure_text(text, size)) / 2, y, color, size);
}

}  // namespace zanli
