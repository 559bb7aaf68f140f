/*
 * Shared drawing steps for the panels that take a `Painter`. `panel_style` and `centered_box` give
 * the style and placement, and `draw_panel_frame` paints the backdrop, box and outline. The
 * returned painter then lets `draw_panel_title` and the panel's own code work relative to the box.
 */
#include "screens/panel_frame.h"

namespace zanli {

PanelStyle panel_style(const PanelPalette& palette, std::int32_t radius) {
  return {palette.backdrop, radius, palette.outline};
}

Rect centered_box(std::int32_t screen_w, std::int32_t screen_h, std::int32_t w, std::int32_t h) {
  // Integer halving: a 760x560 box on 1280x720 sits at (260, 80). On a 1279-wide screen it sits at
  // x 259.
  return {(screen_w - w) / 2, (screen_h - h) / 2, w, h};
}

Painter draw_panel_frame(const Painter& screen, const Rect& box, const PanelStyle& style,
                         const PanelPalette& palette) {
  screen.fill_around_outlined({0, 0, screen.surface_w(), screen.surface_h()}, style.backdrop, box,
                              style.radius, palette.fill, 2, style.outline);
  // The callers' coordinates start at the box's top-left from here on.
  return screen.moved_to(box);
}

void draw_panel_title(const Painter& panel, std::int32_t panel_w, std::string_view title,
                      std::int32_t sparkle_x, std::int32_t sparkle_y, const PanelPalette& palette) {
  panel.sparkle(sparkle_x, sparkle_y, 12);
  // With the sparkle at (34, 26) the title is at (56, 16) and the separator at y 54, from x 20 to
  // `panel_w` - 20.
  panel.text(title, sparkle_x + 22, sparkle_y - 10, palette.title, 22.0f);
  panel.fill({20, sparkle_y + 28, panel_w - 40, 1}, palette.separator);
}

}  // namespace zanli
