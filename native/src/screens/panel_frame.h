#pragma once

// What every panel shares: the backdrop, the filled and outlined box, the title row. A panel
// is drawn over the whole surface on an opaque backdrop, so the chat view under it never shows.

#include <cstdint>
#include <string_view>

#include "graphics/painter.h"
#include "graphics/theme.h"
#include "pixels/rect.h"

namespace zanli {

struct PanelStyle {
  Color backdrop;
  std::int32_t radius;
  Color outline;
};

// The palette's backdrop and outline with this corner radius.
PanelStyle panel_style(const PanelPalette& palette, std::int32_t radius);

// A w x h box centred on a W x H screen (rounded toward the top left).
Rect centered_box(std::int32_t screen_w, std::int32_t screen_h, std::int32_t w, std::int32_t h);

// Backdrop over the whole surface, the filled box and its 2-pixel outline; returns a painter
// whose origin is the box's top-left corner.
Painter draw_panel_frame(const Painter& screen, const Rect& box, const PanelStyle& style,
                         const PanelPalette& palette);

// In the panel's coordinates: the sparkle at (sparkle_x, sparkle_y), the title 22 pixels right
// of it and 10 above, size 22, and the separator row 28 below it, 20 pixels in from each side.
void draw_panel_title(const Painter& panel, std::int32_t panel_w, std::string_view title,
                      std::int32_t sparkle_x, std::int32_t sparkle_y, const PanelPalette& palette);

}  // namespace zanli
