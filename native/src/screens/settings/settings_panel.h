#pragma once

#include <cstdint>
#include <string>

#include "graphics/painter.h"
#include "graphics/theme.h"
#include "pixels/rect.h"
#include "settings/ai_settings.h"

namespace zanli {

// The settings overview (drawn and handled, though no button enters it).
std::string settings_key_text(const AiSettings& settings);
Rect settings_panel_box(std::int32_t screen_w, std::int32_t screen_h);
void draw_settings_panel(const Painter& screen, const Theme& theme, const AiSettings& settings);

}  // namespace zanli
