#pragma once

// The one rectangle of the display code: panels, keys, bubbles, the bands of a rounded
// rectangle and the clip of a painter are all x, y, w, h in pixels.

#include <algorithm>
#include <cstdint>

namespace zanli {

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;  // a width or height of 0 or less covers nothing
  std::int32_t h = 0;
  bool operator==(const Rect&) const = default;
};

inline bool is_empty(const Rect& r) {
  return r.w <= 0 || r.h <= 0;
}

// The pixels both cover; an empty rectangle (0 x 0) when they share none. Edges are summed in
// 64 bits, so rectangles reaching past the 32-bit range meet correctly.
inline Rect intersection(const Rect& a, const Rect& b) {
  const std::int64_t left = std::max(a.x, b.x);
  const std::int64_t top = std::max(a.y, b.y);
  const std::int64_t right = std::min(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
  const std::int64_t bottom = std::min(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
  if (is_empty(a) || is_empty(b) || right <= left || bottom <= top) return {};
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

}  // namespace zanli
