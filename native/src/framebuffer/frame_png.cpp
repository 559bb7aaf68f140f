/*
 * Packs a frame of 0xAARRGGBB words into bare RGB bytes, has stb_image_write encode them through
 * append_bytes into a string, and hands that string to write_file_atomically. An empty string
 * stands for a failed encode, so write_png_atomically then returns false without touching the
 * target file.
 */
#include "framebuffer/frame_png.h"

#include <vector>

#include "files/files.h"

// The one translation unit that compiles the encoder.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace zanli {

namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string encode_png(const Color* pixels, std::uint32_t width, std::uint32_t height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<unsigned char> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    rgb[i * 3] = static_cast<unsigned char>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(pixels[i]);
  }
  std::string png;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // stb returns 0 on failure; the row stride is w * 3 because rgb holds the rows with no padding.
  if (stbi_write_png_to_func(append_bytes, &png, w, h, 3, rgb.data(), w * 3) == 0) return {};
  return png;
}

bool write_png_atomically(const std::string& path, const Color* pixels, std::uint32_t width,
                          std::uint32_t height) {
  const std::string png = encode_png(pixels, width, height);
  if (png.empty()) return false;
  return write_file_atomically(path, png, 0644);
}

}  // namespace zanli
