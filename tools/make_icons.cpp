// Draws the launcher icons of the app folder (normal and selected) with the app's own sparkle
// mark, so nothing is copied from elsewhere.
//
//   make_icons ICON.png SELECTED_ICON.png

#include <cstdio>

#include "framebuffer/frame_png.h"
#include "framebuffer/framebuffer.h"
#include "graphics/primitives.h"

namespace {

constexpr std::uint32_t kSize = 128;

bool write_icon(const char* path, zanli::Color background, zanli::Color ring) {
  zanli::Framebuffer fb = zanli::make_offscreen_framebuffer(kSize, kSize);
  zanli::clear(fb, 0xFF000000);
  zanli::fill_rounded_rect(fb, 4, 4, kSize - 8, kSize - 8, 28, background);
  if (ring != 0) zanli::draw_rounded_rect(fb, 4, 4, kSize - 8, kSize - 8, 28, 4, ring);
  zanli::draw_sparkle(fb, kSize / 2, kSize / 2, 44);
  return zanli::write_png_atomically(path, fb.pixels.data(), kSize, kSize);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_icons ICON.png SELECTED_ICON.png\n", stderr);
    return 2;
  }
  const bool ok = write_icon(argv[1], 0xFF0B0F19, 0) && write_icon(argv[2], 0xFF1E293B, 0xFF38BDF8);
  if (!ok) std::fputs("make_icons: cannot write the icons\n", stderr);
  return ok ? 0 : 1;
}
