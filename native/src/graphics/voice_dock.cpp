#include "graphics/voice_dock.h"

#include "graphics/primitives.h"
#include "graphics/text.h"

namespace zanli {

namespace {

constexpr int DOCK_WIDTH = 320;
constexpr int DOCK_HEIGHT = 66;
constexpr int SIDE_BUTTON_RADIUS = 24;
constexpr int MIC_BUTTON_RADIUS = 29;
constexpr float HINT_SIZE = 13.0f;
constexpr Color UPDATE_HINT_COLOR = SUCCESS_GREEN;

// The side buttons' disc and ring; returns the pictogram colour.
Color draw_side_button(Framebuffer& fb, int cx, int cy, bool highlighted, const Theme& theme) {
  if (highlighted) {
    fill_circle(fb, cx, cy, SIDE_BUTTON_RADIUS, theme.button_active_fill);
    draw_ring(fb, cx, cy, SIDE_BUTTON_RADIUS, 2, theme.button_active_ring);
    return theme.is_dark ? 0xFFFFFFFF : 0xFF0284C7;
  }
  fill_circle(fb, cx, cy, SIDE_BUTTON_RADIUS, theme.button_idle_fill);
  draw_ring(fb, cx, cy, SIDE_BUTTON_RADIUS, 1, theme.button_idle_ring);
  return theme.button_idle_icon;
}

void draw_keyboard_pictogram(Framebuffer& fb, int l, int h, Color c) {
  draw_rounded_rect(fb, l + 46, h - 68, 24, 15, 4, 2, c);
  for (const int row : {h - 64, h - 60}) {
    for (const int x : {l + 50, l + 55, l + 60, l + 65}) fill_rect(fb, x, row, 3, 2, c);
  }
  fill_rect(fb, l + 51, h - 56, 14, 2, c);
}

void draw_qr_pictogram(Framebuffer& fb, int l, int h, Color c) {
  struct Mark {
    int x, y;
  };
  for (const Mark m : {Mark{l + 252, h - 71}, Mark{l + 265, h - 71}, Mark{l + 252, h - 58}}) {
    draw_finder_mark(fb, m.x, m.y, c);
    fill_rect(fb, m.x + 2, m.y + 2, 3, 3, c);
  }
  fill_rect(fb, l + 261, h - 62, 3, 3, c);
  fill_rect(fb, l + 266, h - 57, 3, 3, c);
}

}  // namespace

DockGeometry dock_geometry(int screen_w, int screen_h) {
  DockGeometry g;
  g.left = (screen_w - DOCK_WIDTH) / 2;
  g.center_y = screen_h - 61;
  g.keyboard_x = g.left + 58;
  g.mic_x = screen_w / 2;
  g.qr_x = g.left + 262;
  return g;
}

DockHint dock_hint(bool voice_on, const std::optional<std::string>& update_version) {
  const std::string legend = std::string("[X] Type   [Y] Talk   [B] Stop   [R2] Voice:") +
                             (voice_on ? "ON" : "OFF") + "   [SELECT] QR   ";
  if (!update_version) return {legend + "[START] OTA", {}};
  return {legend, "[START] \xF0\x9F\x9A\x80 UPDATE v" + *update_version};
}

void draw_voice_dock(Graphics& graphics, DockHighlight highlight, const Theme& theme, bool voice_on,
                     const std::optional<std::string>& update_version) {
  Framebuffer& fb = graphics.surface();
  const int w = static_cast<int>(fb.width);
  const int h = static_cast<int>(fb.height);
  const DockGeometry g = dock_geometry(w, h);

  fill_rounded_rect(fb, g.left, h - 94, DOCK_WIDTH, DOCK_HEIGHT, 33,
                    theme.is_dark ? 0xEE18191B : 0xF2FFFFFF);
  draw_rounded_rect(fb, g.left, h - 94, DOCK_WIDTH, DOCK_HEIGHT, 33, 1, theme.dock_border);

  draw_keyboard_pictogram(fb, g.left, h,
                          draw_side_button(fb, g.keyboard_x, g.center_y, highlight == 0, theme));

  if (theme.is_dark) draw_glow(fb, g.mic_x, g.center_y, 48, 48);
  if (highlight == 1) {
    fill_circle(fb, g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 0xFF0284C7);
    draw_ring(fb, g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 3, 0xFFFFFFFF);
  } else {
    fill_circle(fb, g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 0xFF0369A1);
    draw_ring(fb, g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 2, ACCENT_SKY);
  }
  draw_mic_icon(fb, g.mic_x, g.center_y, 24, 0xFFFFFFFF);

  draw_qr_pictogram(fb, g.left, h, draw_side_button(fb, g.qr_x, g.center_y, highlight == 2, theme));

  const DockHint hint = dock_hint(voice_on, update_version);
  const int legend_w = graphics.measure_text(hint.legend, HINT_SIZE);
  if (hint.update.empty()) {
    graphics.draw_text(hint.legend, (w - legend_w) / 2, h - 16, theme.hint_text, HINT_SIZE);
    return;
  }
  const int update_w = graphics.measure_text(hint.update, HINT_SIZE);
  const int x = (w - legend_w - update_w) / 2;
  graphics.draw_text(hint.legend, x, h - 16, theme.hint_text, HINT_SIZE);
  graphics.draw_text(hint.update, x + legend_w, h - 16, UPDATE_HINT_COLOR, HINT_SIZE);
}

}  // namespace zanli
