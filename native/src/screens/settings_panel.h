#pragma once

#include <string>

#include "settings/ai_settings.h"

namespace zanli {

class Graphics;

// The settings overview (drawn and handled, though no button enters it).
std::string settings_key_text(const AiSettings& settings);
void draw_settings_panel(Graphics& graphics, const AiSettings& settings);

}  // namespace zanli
