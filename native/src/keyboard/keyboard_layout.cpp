#include "keyboard/keyboard_layout.h"

#include <algorithm>

#include "keyboard/keyboard.h"

namespace zanli {

KeyboardLayout keyboard_layout(int screen_w, int screen_h) {
  KeyboardLayout layout;
  layout.panel_w = std::min(screen_w - 60, 840);
  layout.panel_h = std::min(55 * screen_h / 100, 380);
  layout.panel_x = (screen_w - layout.panel_w) / 2;
  layout.panel_y = screen_h - layout.panel_h - 20;
  const int rows = static_cast<int>(KEYBOARD_ROWS.size());
  layout.row_pitch = std::max((layout.panel_h - 96) / rows, 44);
  layout.key_h = std::min(layout.row_pitch, 48) - 8;
  return layout;
}

KeyRect key_rect(const KeyboardLayout& layout, std::size_t row, std::size_t col,
                 std::size_t keys_in_row) {
  const int n = static_cast<int>(keys_in_row);
  const int w = (layout.panel_w - 22 - 6 * n) / n;
  return {layout.panel_x + 14 + static_cast<int>(col) * (w + 6),
          layout.panel_y + 72 + layout.row_pitch * static_cast<int>(row), w, layout.key_h};
}

}  // namespace zanli
