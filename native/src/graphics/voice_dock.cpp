/*
 * Draws the voice dock: a rounded pill with three buttons, and the centred hint line beneath it.
 * dock_geometry places the pill and the button centres from the screen size. draw_voice_dock draws
 * the pill, then each button, then the hint line built by dock_hint. For the side buttons,
 * draw_side_button draws the disc and hands its icon colour to the matching pictogram. The
 * highlight number picks which disc looks active, and the theme's is_dark flag picks the pill
 * fill, the microphone glow and the active icon colour.
 */
#include "graphics/voice_dock.h"

#include "graphics/painter.h"
#include "graphics/primitives.h"
#include "graphics/text.h"

namespace zanli {

namespace {

constexpr int DOCK_WIDTH = 320;
constexpr int DOCK_HEIGHT = 66;
constexpr int SIDE_BUTTON_RADIUS = 24;
constexpr int MIC_BUTTON_RADIUS = 29;
constexpr float HINT_SIZE = 13.0f;
constexpr float HINT_BOTTOM_GAP = 16.0f;  // from the line's top to the screen's bottom
constexpr Color UPDATE_HINT_COLOR = SUCCESS_GREEN;

// The side buttons' disc and ring; returns the pictogram colour.
Color draw_side_button(const Painter& p, int cx, int cy, bool highlighted, const Theme& theme) {
  if (highlighted) {
    p.circle(cx, cy, SIDE_BUTTON_RADIUS, theme.button_active_fill);
    p.ring(cx, cy, SIDE_BUTTON_RADIUS, 2, theme.button_active_ring);
    return theme.is_dark ? 0xFFFFFFFF : 0xFF0284C7;
  }
  p.circle(cx, cy, SIDE_BUTTON_RADIUS, theme.button_idle_fill);
  p.ring(cx, cy, SIDE_BUTTON_RADIUS, 1, theme.button_idle_ring);
  return theme.button_idle_icon;
}

// Placed from the dock's left edge and the screen bottom, not from the button centre. The outline
// spans l+46 to l+70 around keyboard_x (l+58), so moving a button in dock_geometry means moving
// its pictogram too.
void draw_keyboard_pictogram(const Painter& p, int l, int h, Color c) {
  p.outline({l + 46, h - 68, 24, 15}, 4, 2, c);
  for (const int row : {h - 64, h - 60}) {
    for (const int x : {l + 50, l + 55, l + 60, l + 65}) p.fill({x, row, 3, 2}, c);
  }
  p.fill({l + 51, h - 56, 14, 2}, c);
}

// Placed from l and h like the keyboard pictogram, near qr_x (l+262): three finder marks plus two
// loose squares.
void draw_qr_pictogram(const Painter& p, int l, int h, Color c) {
  struct Mark {
    int x, y;
  };
  for (const Mark m : {Mark{l + 252, h - 71}, Mark{l + 265, h - 71}, Mark{l + 252, h - 58}}) {
    p.finder_mark(m.x, m.y, c);
    p.fill({m.x + 2, m.y + 2, 3, 3}, c);
  }
  p.fill({l + 261, h - 62, 3, 3}, c);
  p.fill({l + 266, h - 57, 3, 3}, c);
}

}  // namespace

DockGeometry dock_geometry(int screen_w, int screen_h) {
  DockGeometry g;
  // For a 640 by 480 screen: left 160, centre row 419, keyboard 218, microphone 320, QR 422. The
  // pill spans rows 386 to 452, so row 419 is its middle.
  g.left = (screen_w - DOCK_WIDTH) / 2;
  g.center_y = screen_h - 61;
  g.keyboard_x = g.left + 58;
  g.mic_x = screen_w / 2;
  g.qr_x = g.left + 262;
  return g;
}

DockHint dock_hint(bool voice_on, const std::optional<std::string>& update_version) {
  const std::string legend =
      std::string("[X] Type   [Y] Talk   [B] Stop/New   [L2] Chats   [R2] Voice:") +
      (voice_on ? "ON" : "OFF") + "   [SELECT] QR   ";
  // Without an update, the line is one string ending in the OTA entry. With an update, the legend
  // and the notice stay apart so they can be drawn in two colours.
  if (!update_version) return {legend + "[START] OTA", {}};
  return {legend, "[START] \xF0\x9F\x9A\x80 UPDATE v" + *update_version};
}

void draw_voice_dock(Graphics& graphics, DockHighlight highlight, const Theme& theme, bool voice_on,
                     const std::optional<std::string>& update_version) {
  const Painter p(graphics);
  const int w = p.surface_w();
  const int h = p.surface_h();
  const DockGeometry g = dock_geometry(w, h);

  p.fill_rounded({g.left, h - 94, DOCK_WIDTH, DOCK_HEIGHT}, 33,
                 theme.is_dark ? 0xEE18191B : 0xF2FFFFFF);
  p.outline({g.left, h - 94, DOCK_WIDTH, DOCK_HEIGHT}, 33, 1, theme.dock_border);

  // The side button is drawn while the argument is evaluated, before the pictogram, so the
  // pictogram lands on top of its disc.
  draw_keyboard_pictogram(p, g.left, h,
                          draw_side_button(p, g.keyboard_x, g.center_y, highlight == 0, theme));

  if (theme.is_dark) p.glow(g.mic_x, g.center_y, 48, 48);
  // Highlight 1 gives the microphone a filled disc with a thicker white ring; any other value
  // gives the default disc with the accent ring.
  if (highlight == 1) {
    p.circle(g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 0xFF0284C7);
    p.ring(g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 3, 0xFFFFFFFF);
  } else {
    p.circle(g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 0xFF0369A1);
    p.ring(g.mic_x, g.center_y, MIC_BUTTON_RADIUS, 2, ACCENT_SKY);
  }
  p.mic_icon(g.mic_x, g.center_y, 24, 0xFFFFFFFF);

  draw_qr_pictogram(p, g.left, h, draw_side_button(p, g.qr_x, g.center_y, highlight == 2, theme));

  // The hint line is placed in pixels: on a small screen its text is kept larger than the
  // scale alone would make it, and it is centred on what it measures.
  const LayoutScale& s = p.scale();
  const float size = s.text(HINT_SIZE);
  const int w_px = static_cast<int>(graphics.surface().width);
  // The gap above the bottom grows with the text size: if s.text turns 13 into 26, the line's top
  // sits 32 pixels above the bottom.
  const int y_px = static_cast<int>(graphics.surface().height) -
                   static_cast<int>(HINT_BOTTOM_GAP * size / HINT_SIZE);
  const DockHint hint = dock_hint(voice_on, update_version);
  const int legend_w = graphics.measure_text(hint.legend, size);
  if (hint.update.empty()) {
    graphics.draw_text(hint.legend, (w_px - legend_w) / 2, y_px, theme.hint_text, size);
    return;
  }
  const int update_w = graphics.measure_text(hint.update, size);
  // Legend and notice are centred as one run. On a 640-pixel surface with a 500-pixel legend and a
  // 100-pixel notice, x is 20 and the notice starts at 520.
  const int x = (w_px - legend_w - update_w) / 2;
  graphics.draw_text(hint.legend, x, y_px, theme.hint_text, size);
  graphics.draw_text(hint.update, x + legend_w, y_px, UPDATE_HINT_COLOR, size);
}

}  // namespace zanli
