#pragma once

#include <string_view>

#include "framebuffer/framebuffer.h"
#include "state/screen.h"

namespace zanli {

class Graphics;

// The panel every screen but Chat draws over the chat view, on an opaque backdrop.
struct PanelBox {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

struct PanelStyle {
  Color backdrop;
  int radius;
  Color outline;
};

inline constexpr Color PANEL_FILL = 0xFF131314;
inline constexpr Color PANEL_SEPARATOR = 0xFF2D2E30;
inline constexpr Color PANEL_FOOTER = 0xFF9CA3AF;

// The panel's box on a W x H screen (Chat has none: an empty box).
PanelBox panel_box(Screen screen, int screen_w, int screen_h);
PanelStyle panel_style(Screen screen);

// Backdrop over the whole screen, the filled panel and its 2-pixel outline.
PanelBox draw_panel_frame(Framebuffer& fb, Screen screen);

// Sparkle at (x + 34, y + sparkle_dy), the white title at (x + 56, y + sparkle_dy - 10), size 22,
// and the separator row at y + sparkle_dy + 28.
void draw_panel_title(Graphics& graphics, const PanelBox& box, std::string_view title,
                      int sparkle_dy);

// A line centred on the screen width.
void draw_centered_text(Graphics& graphics, std::string_view text, int y, Color color, float size);

}  // namespace zanli
