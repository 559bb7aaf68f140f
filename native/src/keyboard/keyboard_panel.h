#pragma once

#include "keyboard/keyboard.h"

namespace zanli {

class Graphics;

inline constexpr std::string_view KEYBOARD_PLACEHOLDER =
    "Ask Gemini anything (or type from phone)...";

// The keyboard panel over the whole screen: input field, five rows of keys and the hint.
void draw_keyboard(Graphics& graphics, const Keyboard& keyboard);

}  // namespace zanli
