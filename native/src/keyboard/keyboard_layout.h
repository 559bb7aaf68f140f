#pragma once

#include <cstddef>

#include "pixels/rect.h"

namespace zanli {

// Geometry of the keyboard panel on a W x H screen.
struct KeyboardLayout {
  Rect panel;  // 20 pixels above the bottom of the screen
  int row_pitch = 0;
  int key_h = 0;
};

KeyboardLayout keyboard_layout(int screen_w, int screen_h);

// The box of key `col` in row `row` (of `keys_in_row` keys).
Rect key_rect(const KeyboardLayout& layout, std::size_t row, std::size_t col,
              std::size_t keys_in_row);

}  // namespace zanli
