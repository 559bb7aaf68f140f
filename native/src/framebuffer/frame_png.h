#pragma once

#include <cstdint>
#include <string>

#include "framebuffer/framebuffer.h"

namespace zanli {

// An opaque RGB PNG of a frame (the alpha bytes are not shown on the device either).
std::string encode_png(const Color* pixels, std::uint32_t width, std::uint32_t height);

// Temporary file beside the target, then rename, so a viewer never reads half a frame.
bool write_png_atomically(const std::string& path, const Color* pixels, std::uint32_t width,
                          std::uint32_t height);

}  // namespace zanli
