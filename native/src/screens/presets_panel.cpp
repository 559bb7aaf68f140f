/*
 * Draws the presets panel straight into the framebuffer. draw_panel_frame paints the backdrop and
 * returns the panel box in screen pixels, so every row, label and footer position adds p.x or p.y.
 */
#include "screens/presets_panel.h"

#include "conversation/prompt_tables.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "screens/panels.h"

namespace zanli {

void draw_presets_panel(Graphics& graphics, unsigned preset_index) {
  Framebuffer& fb = graphics.surface();
  const PanelBox p = draw_panel_frame(fb, Screen::Presets);
  draw_panel_title(graphics, p, "QUICK PROMPT PRESETS", 26);
  for (std::size_t i = 0; i < QUICK_PRESETS.size(); ++i) {
    // Row i's top sits 70 + 56*i below the panel top, leaving an 8-pixel gap under each 48-pixel
    // row.
    const int row_y = p.y + 70 + 56 * static_cast<int>(i);
    const bool selected = i == preset_index;
    fill_rounded_rect(fb, p.x + 20, row_y, p.w - 40, 48, 10, selected ? 0xFF1E2638 : 0xFF18191B);
    draw_rounded_rect(fb, p.x + 20, row_y, p.w - 40, 48, 10, 1,
                      selected ? 0xFF38BDF8 : PANEL_SEPARATOR);
    graphics.draw_text(QUICK_PRESETS[i].label, p.x + 36, row_y + 14,
                       selected ? 0xFFFFFFFF : 0xFFD1D5DB, 20.0f);
  }
  draw_centered_text(graphics, "[D-Pad] Select   [A] Use Prompt   [B] Cancel", p.y + p.h - 24,
                     PANEL_FOOTER, 16.0f);
}

}  // namespace zanli
