#pragma once

// The frame surface: a back buffer of 32-bit pixels the size of the screen, copied once per
// frame into the mapped memory of /dev/fb0. Without a usable device (or when forced) it runs as
// a desktop simulator: drawing works as usual and present() only writes an optional PNG preview.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framebuffer/fb_device.h"
#include "pixels/color.h"
#include "pixels/rect.h"

namespace zanli {

// Owns the descriptor and the shared mapping of the device; unmaps and closes when destroyed.
class DeviceMapping;

// Simulator preview written on present() when ZANLI_SIM_PNG names a file.
struct SimFrameOutput {
  std::string path;                 // empty: no preview
  std::vector<Color> last_written;  // pixels of the last PNG written
  std::chrono::steady_clock::time_point last_write{};
  bool written = false;
  // A presented frame was not written because the last write was too recent; the run loop then
  // keeps presenting until it is, so the preview ends on the last presented frame.
  bool held_back = false;
};

// The parts of the back buffer the frame being drawn changed; present() copies only those to
// the device. A frame is taken to change everything unless its drawing names the regions it
// changed (set_damage), so drawing that says nothing is copied whole.
struct Damage {
  static constexpr std::size_t MAX_RECTS = 4;
  bool whole = true;
  std::array<Rect, MAX_RECTS> rects{};  // inside the surface, the first `count` used
  std::size_t count = 0;
};

struct Framebuffer {
  std::vector<Color> pixels;  // width x height, row-major: (x, y) is pixels[y * width + x]
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t* map = nullptr;  // start of the device memory; null in simulator mode
  std::size_t map_len = 0;      // bytes mapped; 0 in simulator mode
  std::uint32_t stride = 0;     // bytes per device line
  std::int32_t fd = -1;         // -1 in simulator mode
  // How the device wants the picture: its pixel format, and the clockwise turn (0, 90, 180,
  // 270) that takes the back buffer (width x height) onto its device_width x device_height.
  DevicePixelFormat format = DevicePixelFormat::Bgra32;
  int rotation = 0;
  std::uint32_t device_width = 0;
  std::uint32_t device_height = 0;

  std::shared_ptr<DeviceMapping> device;  // keeps map and fd alive; null when not mapped here
  SimFrameOutput sim;
  Damage damage;
  std::size_t last_copy_bytes = 0;  // what the last present copied to the device

  std::uint32_t get_width() const { return width; }
  std::uint32_t get_height() const { return height; }
  bool is_simulator() const { return map == nullptr || map_len == 0; }
};

// The whole surface as a rectangle at (0, 0).
inline Rect surface_rect(const Framebuffer& fb) {
  return {0, 0, static_cast<std::int32_t>(fb.width), static_cast<std::int32_t>(fb.height)};
}

inline constexpr Color STARTUP_FILL = 0xFF0B0F19;
inline constexpr std::chrono::milliseconds SIM_PNG_INTERVAL{250};  // at most 4 previews a second

// Opens /dev/fb0 (below ZANLI_SYSROOT) or falls back to simulator mode; never fails. Prints one
// "[Framebuffer] ..." line.
Framebuffer open_framebuffer(std::uint32_t profile_width, std::uint32_t profile_height,
                             int rotation = 0);

// A simulator-mode surface with no device and no preview output (tests, tools, benchmarks).
Framebuffer make_offscreen_framebuffer(std::uint32_t width, std::uint32_t height);

void clear(Framebuffer& fb, Color color);

// Stores the word unchanged. Callers clip first.
inline void set_pixel(Framebuffer& fb, std::int32_t x, std::int32_t y, Color color) {
  fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)] = color;
}

inline void blend_pixel(Framebuffer& fb, std::int32_t x, std::int32_t y, Color color,
                        std::uint32_t weight) {
  Color& dst = fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
  dst = blend_color(dst, color, weight);
}

// The frame being drawn changed only these regions (clipped to the surface; more than
// Damage::MAX_RECTS become their bounding box).
void set_damage(Framebuffer& fb, std::span<const Rect> regions);
inline void set_damage(Framebuffer& fb, std::initializer_list<Rect> regions) {
  set_damage(fb, std::span<const Rect>(regions.begin(), regions.size()));
}

// Copies the frame to the device: one block when lines are packed, else row by row at each
// line start, skipping rows that would not fit in the mapping. Returns the bytes copied.
std::size_t copy_frame(const Framebuffer& fb);
// Copies only the damaged regions, each row's part at its place in the device line, with the
// same rule for rows near the end of the mapping. Returns the bytes copied.
std::size_t copy_damage(const Framebuffer& fb);

// The pixels of a region (inside the surface), row by row, and putting them back.
std::vector<Color> save_region(const Framebuffer& fb, const Rect& region);
void restore_region(Framebuffer& fb, const Rect& region, const std::vector<Color>& saved);

// Once per frame. Mapped: copy_damage, then the next frame is taken to change everything again.
// Simulator: writes the preview PNG if configured.
void present(Framebuffer& fb);
void present(Framebuffer& fb, std::chrono::steady_clock::time_point now);

// At normal exit: leaves a mapped screen black, unmaps, frees the pixels, closes the device.
void close_framebuffer(Framebuffer& fb);

}  // namespace zanli
