#pragma once

#include <cstddef>

namespace zanli {

// Geometry of the keyboard panel on a W x H screen.
struct KeyboardLayout {
  int panel_x = 0;
  int panel_y = 0;  // top
  int panel_w = 0;
  int panel_h = 0;
  int row_pitch = 0;
  int key_h = 0;
};

struct KeyRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

KeyboardLayout keyboard_layout(int screen_w, int screen_h);

// The box of key `col` in row `row` (of `keys_in_row` keys).
KeyRect key_rect(const KeyboardLayout& layout, std::size_t row, std::size_t col,
                 std::size_t keys_in_row);

}  // namespace zanli
