#pragma once

#include <cstdint>

#include "graphics/painter.h"
#include "graphics/theme.h"
#include "pixels/rect.h"

namespace zanli {

// The quick prompt presets: six rows, the selected one highlighted.
Rect presets_panel_box(std::int32_t screen_w, std::int32_t screen_h);
void draw_presets_panel(const Painter& screen, const Theme& theme, unsigned preset_index);

}  // namespace zanli
