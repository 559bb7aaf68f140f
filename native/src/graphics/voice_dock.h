#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "graphics/theme.h"

namespace zanli {

class Graphics;

// The voice dock at the bottom of the chat view: keyboard, microphone and QR buttons in a pill,
// and under it the hint line with the button legend.

// 0 keyboard, 1 microphone, 2 QR; any other value highlights nothing.
using DockHighlight = unsigned;
inline constexpr DockHighlight NO_DOCK_HIGHLIGHT = 99;

struct DockGeometry {
  int left = 0;      // L: the dock's left edge
  int center_y = 0;  // cy: the buttons' centre row
  int keyboard_x = 0;
  int mic_x = 0;
  int qr_x = 0;
};
DockGeometry dock_geometry(int screen_w, int screen_h);

// The hint line in one piece (no update) or as the legend and the update notice.
struct DockHint {
  std::string legend;
  std::string update;  // empty when there is no update
};
DockHint dock_hint(bool voice_on, const std::optional<std::string>& update_version);

void draw_voice_dock(Graphics& graphics, DockHighlight highlight, const Theme& theme, bool voice_on,
                     const std::optional<std::string>& update_version);

}  // namespace zanli
