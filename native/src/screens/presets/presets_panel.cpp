/*
 * Draws the quick-prompt presets panel with a Painter. The box is sized from the screen, and
 * draw_panel_frame returns a painter whose origin is the panel, so each preset row, its highlight
 * and the footer are placed in panel coordinates.
 */
#include "screens/presets/presets_panel.h"

#include <algorithm>

#include "conversation/prompt_tables.h"
#include "graphics/theme.h"
#include "screens/panel_frame.h"

namespace zanli {

Rect presets_panel_box(std::int32_t screen_w, std::int32_t screen_h) {
  // The box is at most 680 by 480, kept 30 pixels from each side and 40 from top and bottom; on a
  // 640x480 screen it becomes 580x400.
  return centered_box(screen_w, screen_h, std::min(screen_w - 60, 680),
                      std::min(screen_h - 80, 480));
}

void draw_presets_panel(const Painter& screen, const Theme& theme, unsigned preset_index) {
  const PanelPalette& palette = theme.panel;
  const Rect box = presets_panel_box(screen.surface_w(), screen.surface_h());
  const Painter panel = draw_panel_frame(screen, box, panel_style(palette, 16), palette);
  draw_panel_title(panel, box.w, "QUICK PROMPT PRESETS", 34, 26, palette);
  for (std::size_t i = 0; i < QUICK_PRESETS.size(); ++i) {
    // Rows are 48 high on a 56 pitch starting at y 70, so row 2 starts at 182.
    const Rect row{20, 70 + 56 * static_cast<std::int32_t>(i), box.w - 40, 48};
    const bool selected = i == preset_index;
    panel.fill_rounded(row, 10, selected ? SELECTED_NAVY : 0xFF18191B);
    panel.outline(row, 10, 1, selected ? ACCENT_SKY : palette.separator);
    panel.text(QUICK_PRESETS[i].label, 36, row.y + 14, selected ? 0xFFFFFFFF : 0xFFD1D5DB, 20.0f);
  }
  panel.text_centered("[D-Pad] Select   [A] Use Prompt   [B] Cancel", box.h - 24, palette.footer,
                      16.0f);
}

}  // namespace zanli
