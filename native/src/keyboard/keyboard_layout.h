#pragma once

#include <cstddef>

#include "pixels/rect.h"

namespace zanli {

// Geometry of the keyboard panel on a W x H screen.
struct KeyboardLayout {
  Rect panel;  // bottom_margin above the bottom of the screen
  int row_pitch = 0;
  int key_h = 0;
};

// In layout units; the margin leaves room for the legend line under the panel.
KeyboardLayout keyboard_layout(int screen_w, int screen_h, int bottom_margin = 20);

// The box of key `col` in row `row` (of `keys_in_row` keys).
Rect key_rect(const KeyboardLayout& layout, std::size_t row, std::size_t col,
              std::size_t keys_in_row);

}  // namespace zanli
