#pragma once

// The two consoles' screen sizes, for benchmarks that measure a frame at each.

#include <string>

namespace zanli::bench {

struct Size {
  int width, height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
inline const Size SIZES[] = {{1024, 768}, {1280, 720}};

}  // namespace zanli::bench
