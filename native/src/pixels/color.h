#pragma once

// Colours as the frame surface stores them, and the one blend every drawing routine shares.
// Nothing here touches a device: pure layout code can name colours without the frame buffer.

#include <cstdint>

namespace zanli {

// 0xAARRGGBB: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31. In device memory a pixel
// is the bytes B, G, R, A, which is how a little-endian word is stored, so frames copy as is.
using Color = std::uint32_t;

// floor((src * weight + dst * (255 - weight)) / 255) per colour channel; alpha becomes 0xFF.
// Red and blue (and green with the unused alpha) are computed side by side in 16-bit lanes of
// one word; (x + 1 + (x >> 8)) >> 8 equals x / 255 for every x up to 255 * 255, so the result
// is exact.
inline Color blend_color(Color dst, Color src, std::uint32_t weight) {
  const std::uint32_t inv = 255 - weight;
  std::uint32_t rb = (src & 0x00FF00FFu) * weight + (dst & 0x00FF00FFu) * inv;
  std::uint32_t ag = ((src >> 8) & 0x00FF00FFu) * weight + ((dst >> 8) & 0x00FF00FFu) * inv;
  rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  ag = ((ag + 0x00010001u + ((ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  return 0xFF000000u | rb | (ag << 8);
}

}  // namespace zanli
