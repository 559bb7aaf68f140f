#pragma once

// The screen sizes the layout is made for, for benchmarks that measure a frame at each.

#include <string>
#include <vector>

#include "framebuffer/screen_size.h"

namespace zanli::bench {

struct Size {
  int width, height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
inline const std::vector<Size> SIZES = [] {
  std::vector<Size> sizes;
  for (const ScreenSize s : SCREEN_SIZES) {
    sizes.push_back({static_cast<int>(s.width), static_cast<int>(s.height)});
  }
  return sizes;
}();
inline constexpr Size SMART_PRO_SIZE{1280, 720};

}  // namespace zanli::bench
