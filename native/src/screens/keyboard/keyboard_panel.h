#pragma once

#include <string_view>

#include "graphics/painter.h"
#include "graphics/theme.h"
#include "keyboard/keyboard.h"

namespace zanli {

inline constexpr std::string_view KEYBOARD_PLACEHOLDER =
    "Ask Gemini anything (or type from phone)...";

// The keyboard panel over the whole screen: input field, five rows of keys and the hint.
void draw_keyboard(const Painter& screen, const Theme& theme, const Keyboard& keyboard);

}  // namespace zanli
