/*
 * Turns /dev/fb0 into a Framebuffer: open_framebuffer queries the device, lets device_pixel_format
 * and frame_geometry decide format, size and stride, then maps video memory or falls back to the
 * simulator through become_simulator. Drawing only touches fb.pixels; set_damage names the changed
 * regions, and present copies them with copy_damage, which defers to copy_frame and, for a
 * converted or rotated device, convert_lines. Damage is reset after every present. The
 * DeviceMapping in a shared_ptr owns descriptor and mapping, so copies of a Framebuffer share them
 * and close_framebuffer releases them.
 */
#include "framebuffer/framebuffer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "config/overrides.h"
#include "framebuffer/fb_device.h"
#include "framebuffer/frame_png.h"
#include "framebuffer/screen_size.h"
#include "text/utf8.h"

namespace zanli {

// Copying is deleted so a mapping is unmapped and its descriptor closed exactly once, when the
// last shared_ptr holding it goes.
class DeviceMapping {
 public:
  DeviceMapping(int fd, void* address, std::size_t length)
      : fd_(fd), address_(address), length_(length) {}
  ~DeviceMapping() {
    if (address_ != nullptr) munmap(address_, length_);
    if (fd_ >= 0) ::close(fd_);
  }
  DeviceMapping(const DeviceMapping&) = delete;
  DeviceMapping& operator=(const DeviceMapping&) = delete;

 private:
  int fd_;
  void* address_;
  std::size_t length_;
};

// Only exact channel layouts match: 32 bits with red 8@16, green 8@8, blue 8@0 is Bgra32; red at 0
// and blue at 16 is Rgba32; 16 bits with 5@11, 6@5, 5@0 is Rgb565. Any other depth, such as 24,
// gives none.
std::optional<DevicePixelFormat> device_pixel_format(const FbVarScreenInfo& var) {
  const auto at = [](const FbBitfield& f, std::uint32_t offset, std::uint32_t length) {
    return f.offset == offset && f.length == length;
  };
  if (var.bits_per_pixel == 0) return DevicePixelFormat::Bgra32;  // nothing reported
  if (var.bits_per_pixel == 32) {
    if (at(var.red, 16, 8) && at(var.green, 8, 8) && at(var.blue, 0, 8)) {
      return DevicePixelFormat::Bgra32;
    }
    if (at(var.red, 0, 8) && at(var.green, 8, 8) && at(var.blue, 16, 8)) {
      return DevicePixelFormat::Rgba32;
    }
    // Some drivers report 32 bits and leave the channels zero: the usual layout.
    if (at(var.red, 0, 0) && at(var.green, 0, 0) && at(var.blue, 0, 0)) {
      return DevicePixelFormat::Bgra32;
    }
  }
  if (var.bits_per_pixel == 16 && at(var.red, 11, 5) && at(var.green, 5, 6) && at(var.blue, 0, 5)) {
    return DevicePixelFormat::Rgb565;
  }
  return std::nullopt;
}

// A 24-bit device with channels at 16, 8 and 0 gives "(24 bits per pixel, red 8@16, green 8@8,
// blue 8@0)" inside the line.
std::string unsupported_format_line(const FbVarScreenInfo& var) {
  const auto channel = [](const char* name, const FbBitfield& f) {
    return std::string(name) + " " + std::to_string(f.length) + "@" + std::to_string(f.offset);
  };
  return "[Framebuffer] Error: unsupported pixel format (" + std::to_string(var.bits_per_pixel) +
         " bits per pixel, " + channel("red", var.red) + ", " + channel("green", var.green) + ", " +
         channel("blue", var.blue) + "). Running in simulator mode.";
}

std::uint32_t bytes_per_pixel(DevicePixelFormat format) {
  return format == DevicePixelFormat::Rgb565 ? 2 : 4;
}

// With a zero var and rotation 90, a 640x480 profile gives a 480x640 device and a 640x480 picture;
// with xres 720 and yres 1280 it gives a 1280x720 picture. map_len is taken as smem_len unchecked,
// so a zero there refuses the mapping.
FrameGeometry frame_geometry(std::uint32_t profile_width, std::uint32_t profile_height,
                             const FbVarScreenInfo& var, const FbFixScreenInfo& fix, int rotation,
                             DevicePixelFormat format) {
  const bool sideways = rotation == 90 || rotation == 270;
  FrameGeometry g{};
  g.width = profile_width;
  g.height = profile_height;
  g.device_width = sideways ? profile_height : profile_width;
  g.device_height = sideways ? profile_width : profile_height;
  // Both sides must be reported; one zero side keeps the profile size for both.
  if (var.xres != 0 && var.yres != 0) {
    g.device_width = var.xres;
    g.device_height = var.yres;
    g.width = sideways ? var.yres : var.xres;
    g.height = sideways ? var.xres : var.yres;
  }
  // Without line_length, lines are taken as packed: a 480-wide Rgb565 device gets 960 bytes, a
  // Bgra32 one 1920.
  g.stride = fix.line_length != 0 ? fix.line_length : g.device_width * bytes_per_pixel(format);
  g.map_len = fix.smem_len;
  g.needs_pan_reset = var.xoffset != 0 || var.yoffset != 0;
  return g;
}

namespace {

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// "1" or "true" in any letter case forces the simulator; any other value, empty included, does
// not.
bool simulation_forced() {
  const char* value = std::getenv("TRIMUI_SIMULATOR");
  if (value == nullptr) return false;
  const std::string_view text(value);
  return text == "1" || ascii_lower(text) == "true";
}

// Without a device, ZANLI_SCREEN stands for the frame buffer a console would report. A value
// that is not a size the layout is made for is named and the console's own size kept.
void apply_screen_override(Framebuffer& fb) {
  const char* value = std::getenv("ZANLI_SCREEN");
  if (value == nullptr || *value == '\0') return;
  if (const std::optional<ScreenSize> size = parse_screen_size(value)) {
    fb.width = size->width;
    fb.height = size->height;
    return;
  }
  print_line("[Framebuffer] Notice: ZANLI_SCREEN=" + std::string(value) + " is not WxH from " +
             std::to_string(SMALLEST_SCREEN.width) + "x" + std::to_string(SMALLEST_SCREEN.height) +
             " to " + std::to_string(LARGEST_SCREEN.width) + "x" +
             std::to_string(LARGEST_SCREEN.height) + "; using " + std::to_string(fb.width) + "x" +
             std::to_string(fb.height) + ".");
}

// Clears every device field so is_simulator() holds and the stride describes the packed back
// buffer. Width and height are kept as they are, so they must be final before this call; the
// descriptor is not closed here, which the caller does when no DeviceMapping owns it yet.
void become_simulator(Framebuffer& fb) {
  fb.format = DevicePixelFormat::Bgra32;
  fb.rotation = 0;
  fb.device_width = 0;
  fb.device_height = 0;
  fb.map = nullptr;
  fb.map_len = 0;
  fb.fd = -1;
  fb.device.reset();
  fb.stride = fb.width * 4;
  fb.sim.path = overrides().sim_png;
}

}  // namespace

Framebuffer open_framebuffer(std::uint32_t profile_width, std::uint32_t profile_height,
                             int rotation) {
  Framebuffer fb;
  fb.width = profile_width;
  fb.height = profile_height;
  // Any other value, such as 45 or -90, counts as no rotation.
  if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;

  std::string failure;
  int fd = -1;
  if (simulation_forced()) {
    failure = "Forced simulator mode";
  } else {
    const std::string path = sysroot_path("/dev/fb0");
    fd = ::open(path.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) failure = std::strerror(errno);
  }

  // ZANLI_SCREEN is only read on this path; a device that is opened reports its own size instead.
  if (fd < 0) {
    print_line("[Framebuffer] Notice: Could not open /dev/fb0 (" + failure +
               "). Initializing Desktop Simulator mode.");
    apply_screen_override(fb);
    become_simulator(fb);
  } else {
    FbVarScreenInfo var{};
    FbFixScreenInfo fix{};
    // A failed query leaves its record zero, which falls back to the profile size below.
    (void)ioctl(fd, IOCTL_GET_VAR_SCREENINFO, &var);
    (void)ioctl(fd, IOCTL_GET_FIX_SCREENINFO, &fix);
    const std::optional<DevicePixelFormat> format = device_pixel_format(var);
    const FrameGeometry g = frame_geometry(profile_width, profile_height, var, fix, rotation,
                                           format.value_or(DevicePixelFormat::Bgra32));
    // The pan is set back before mapping, since copies always write from the start of video
    // memory.
    if (g.needs_pan_reset) {
      // Some firmwares leave the display panned to a second page; we draw at offset 0.
      var.xoffset = 0;
      var.yoffset = 0;
      (void)ioctl(fd, IOCTL_PAN_DISPLAY, &var);
    }
    fb.width = g.width;
    fb.height = g.height;
    fb.stride = g.stride;
    fb.format = format.value_or(DevicePixelFormat::Bgra32);
    fb.rotation = rotation;
    fb.device_width = g.device_width;
    fb.device_height = g.device_height;

    // address stays MAP_FAILED for a refused format and for a zero map_len, so both reach the
    // fallback below; a refused format already printed its own line and skips the warning.
    void* address = MAP_FAILED;
    if (!format) {
      // Drawn in a layout we do not write, every frame would be garbage: refused instead.
      print_line(unsupported_format_line(var));
    } else if (g.map_len != 0) {
      address = mmap(nullptr, g.map_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (address == MAP_FAILED) {
      if (format) {
        print_line("[Framebuffer] Warning: mmap /dev/fb0 failed. Running in emulator mode.");
      }
      ::close(fd);
      become_simulator(fb);
    } else {
      // From here the DeviceMapping owns fd and address; fb.map and fb.fd only point at them.
      fb.device = std::make_shared<DeviceMapping>(fd, address, g.map_len);
      fb.map = static_cast<std::uint8_t*>(address);
      fb.map_len = g.map_len;
      fb.fd = fd;
      print_line("[Framebuffer] Mapped /dev/fb0: " + std::to_string(fb.width) + "x" +
                 std::to_string(fb.height) + " stride: " + std::to_string(fb.stride) + " bytes");
    }
  }

  // Sized after the final width and height are known, so the back buffer always matches them in
  // either mode.
  fb.pixels.assign(static_cast<std::size_t>(fb.width) * fb.height, STARTUP_FILL);
  return fb;
}

// map stays null, so is_simulator() holds, and sim.path stays empty, so present writes nothing.
Framebuffer make_offscreen_framebuffer(std::uint32_t width, std::uint32_t height) {
  Framebuffer fb;
  fb.width = width;
  fb.height = height;
  fb.stride = width * 4;
  fb.pixels.assign(static_cast<std::size_t>(width) * height, STARTUP_FILL);
  return fb;
}

void clear(Framebuffer& fb, Color color) {
  std::fill(fb.pixels.begin(), fb.pixels.end(), color);
}

// Regions are clipped to the surface and empty ones dropped; bounds grows to cover each kept one.
// For {0,0,10,10} and {20,5,10,10} the bounds become {0,0,30,15}. If every region is empty, count
// stays 0 and the frame copies nothing.
void set_damage(Framebuffer& fb, std::span<const Rect> regions) {
  Damage& damage = fb.damage;
  damage.whole = false;
  damage.count = 0;
  Rect bounds{};
  for (const Rect& region : regions) {
    const Rect inside = intersection(region, surface_rect(fb));
    if (is_empty(inside)) continue;
    if (damage.count == 0) {
      bounds = inside;
    } else {
      const std::int32_t right = std::max(bounds.x + bounds.w, inside.x + inside.w);
      const std::int32_t bottom = std::max(bounds.y + bounds.h, inside.y + inside.h);
      bounds.x = std::min(bounds.x, inside.x);
      bounds.y = std::min(bounds.y, inside.y);
      bounds.w = right - bounds.x;
      bounds.h = bottom - bounds.y;
    }
    // Regions past MAX_RECTS are not stored but still counted and folded into bounds, so the test
    // below sees them.
    if (damage.count < Damage::MAX_RECTS) damage.rects[damage.count] = inside;
    ++damage.count;
  }
  // With five or more regions, the one bounding box replaces the list and still covers each
  // clipped region.
  if (damage.count > Damage::MAX_RECTS) {
    damage.rects[0] = bounds;
    damage.count = 1;
  }
}

namespace {

// Only an unrotated Bgra32 device takes the back buffer's bytes as they are; any other needs every
// pixel converted.
bool needs_conversion(const Framebuffer& fb) {
  return fb.format != DevicePixelFormat::Bgra32 || fb.rotation != 0;
}

// Where device line y starts in the back buffer, and how far apart its pixels are there, for a
// picture turned clockwise by the rotation on its way to the device.
struct SourceLine {
  std::ptrdiff_t first;
  std::ptrdiff_t step;
};
SourceLine source_line(const Framebuffer& fb, std::size_t y) {
  const auto w = static_cast<std::ptrdiff_t>(fb.width);
  const auto h = static_cast<std::ptrdiff_t>(fb.height);
  const auto row = static_cast<std::ptrdiff_t>(y);
  switch (fb.rotation) {
    case 90:
      return {(h - 1) * w + row, -w};
    case 180:
      return {(h - 1 - row) * w + (w - 1), -1};
    case 270:
      return {w - 1 - row, w};
    default:
      return {row * w, 1};
  }
}

template <DevicePixelFormat Format>
void put_pixel(std::uint8_t* out, Color c) {
  const auto r = static_cast<std::uint8_t>(c >> 16);
  const auto g = static_cast<std::uint8_t>(c >> 8);
  const auto b = static_cast<std::uint8_t>(c);
  if constexpr (Format == DevicePixelFormat::Bgra32) {
    std::memcpy(out, &c, 4);
  } else if constexpr (Format == DevicePixelFormat::Rgba32) {
    const std::uint8_t bytes[4] = {r, g, b, static_cast<std::uint8_t>(c >> 24)};
    std::memcpy(out, bytes, 4);
  } else {
    // Keeps the top 5, 6 and 5 bits, low byte first: 0xFFFF8000 gives r 31, g 32, b 0, the value
    // 0xFC00, stored as 00 FC.
    const auto v = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    std::memcpy(out, bytes, 2);
  }
}

// Every device line that fits the mapping whole, each pixel turned and converted; the format
// is chosen once per frame, not per pixel.
template <DevicePixelFormat Format>
std::size_t convert_lines(const Framebuffer& fb) {
  constexpr std::size_t bpp = Format == DevicePixelFormat::Rgb565 ? 2 : 4;
  const std::size_t dw = fb.device_width;
  const std::size_t dh = fb.device_height;
  // The source index runs over width x height pixels; a device area that differs would read past
  // them, so nothing is written.
  if (dw * dh != std::size_t{fb.width} * fb.height) return 0;
  const std::size_t row_bytes = dw * bpp;
  const Color* pixels = fb.pixels.data();
  std::size_t copied = 0;
  for (std::size_t y = 0; y < dh; ++y) {
    const std::size_t offset = y * fb.stride;
    // A line that does not fit whole is skipped, never cut, unlike the packed copy.
    if (offset + row_bytes > fb.map_len) continue;
    std::uint8_t* out = fb.map + offset;
    const SourceLine line = source_line(fb, y);
    std::ptrdiff_t from = line.first;
    for (std::size_t x = 0; x < dw; ++x, from += line.step) {
      put_pixel<Format>(out + x * bpp, pixels[from]);
    }
    copied += row_bytes;
  }
  return copied;
}

std::size_t convert_frame(const Framebuffer& fb) {
  switch (fb.format) {
    case DevicePixelFormat::Bgra32:
      return convert_lines<DevicePixelFormat::Bgra32>(fb);
    case DevicePixelFormat::Rgba32:
      return convert_lines<DevicePixelFormat::Rgba32>(fb);
    case DevicePixelFormat::Rgb565:
      return convert_lines<DevicePixelFormat::Rgb565>(fb);
  }
  return 0;
}

}  // namespace

// A packed 1280x720 Bgra32 device has a 5120-byte stride; with map_len 3686400 the one block is
// exactly 720 lines. A shorter mapping cuts the block, so the last line may be written in part.
std::size_t copy_frame(const Framebuffer& fb) {
  if (fb.map == nullptr || fb.map_len == 0) return 0;
  if (needs_conversion(fb)) return convert_frame(fb);
  const std::size_t row_bytes = static_cast<std::size_t>(fb.width) * 4;
  const auto* source = reinterpret_cast<const std::uint8_t*>(fb.pixels.data());
  if (fb.stride == row_bytes) {
    const std::size_t bytes = std::min(fb.map_len, row_bytes * fb.height);
    std::memcpy(fb.map, source, bytes);
    return bytes;
  }
  std::size_t copied = 0;
  for (std::size_t y = 0; y < fb.height; ++y) {
    const std::size_t offset = y * fb.stride;
    if (offset + row_bytes > fb.map_len) continue;
    std::memcpy(fb.map + offset, source + y * row_bytes, row_bytes);
    copied += row_bytes;
  }
  return copied;
}

// Whole damage or any conversion copies the entire frame; otherwise only stored rects are copied,
// since they lie inside the surface.
std::size_t copy_damage(const Framebuffer& fb) {
  if (fb.damage.whole || needs_conversion(fb)) return copy_frame(fb);
  if (fb.map == nullptr || fb.map_len == 0) return 0;
  const std::size_t row_bytes = static_cast<std::size_t>(fb.width) * 4;
  const bool packed = fb.stride == row_bytes;
  const auto* source = reinterpret_cast<const std::uint8_t*>(fb.pixels.data());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < fb.damage.count; ++i) {
    const Rect& r = fb.damage.rects[i];
    const std::size_t left = static_cast<std::size_t>(r.x) * 4;
    const std::size_t bytes = static_cast<std::size_t>(r.w) * 4;
    for (std::size_t y = static_cast<std::size_t>(r.y); y < static_cast<std::size_t>(r.y + r.h);
         ++y) {
      const std::size_t line = y * fb.stride;
      // Exactly what copy_frame would have written there: packed lines are one block cut at
      // the mapping's end, other lines are written whole or not at all.
      std::size_t count = bytes;
      if (packed) {
        if (line + left >= fb.map_len) continue;
        count = std::min(bytes, fb.map_len - line - left);
      } else if (line + row_bytes > fb.map_len) {
        continue;
      }
      std::memcpy(fb.map + line + left, source + y * row_bytes + left, count);
      copied += count;
    }
  }
  return copied;
}

// The region must lie inside the surface, as nothing is clipped; the result holds w x h pixels in
// the order restore_region reads them.
std::vector<Color> save_region(const Framebuffer& fb, const Rect& region) {
  std::vector<Color> saved;
  saved.reserve(static_cast<std::size_t>(region.w) * static_cast<std::size_t>(region.h));
  for (std::int32_t y = region.y; y < region.y + region.h; ++y) {
    const auto row = fb.pixels.begin() + static_cast<std::ptrdiff_t>(y) * fb.width + region.x;
    saved.insert(saved.end(), row, row + region.w);
  }
  return saved;
}

// saved must hold at least region.w x region.h pixels, as save_region of the same region returns.
void restore_region(Framebuffer& fb, const Rect& region, const std::vector<Color>& saved) {
  auto from = saved.begin();
  for (std::int32_t y = region.y; y < region.y + region.h; ++y, from += region.w) {
    std::copy(from, from + region.w,
              fb.pixels.begin() + static_cast<std::ptrdiff_t>(y) * fb.width + region.x);
  }
}

namespace {

// The interval is checked before the pixels: after a write at 0 ms, a present at 100 ms is held
// back and one at 260 ms writes. An unchanged frame leaves held_back false, so the run loop stops
// presenting.
void write_sim_frame(Framebuffer& fb, std::chrono::steady_clock::time_point now) {
  SimFrameOutput& sim = fb.sim;
  if (sim.path.empty()) return;
  sim.held_back = sim.written && now - sim.last_write < SIM_PNG_INTERVAL;
  if (sim.held_back) return;
  // An unchanged frame is neither rewritten nor restarts the interval.
  if (sim.written && sim.last_written == fb.pixels) return;
  // A failed write is retried no sooner than the next interval.
  sim.last_write = now;
  sim.written = true;
  // last_written changes only on success, so after a failed write the same pixels are tried again.
  if (write_png_atomically(sim.path, fb.pixels.data(), fb.width, fb.height)) {
    sim.last_written = fb.pixels;
  }
}

}  // namespace

void present(Framebuffer& fb) {
  present(fb, std::chrono::steady_clock::now());
}

// Damage is reset in both modes, so the next frame is copied whole unless its drawing calls
// set_damage again.
void present(Framebuffer& fb, std::chrono::steady_clock::time_point now) {
  if (fb.is_simulator()) {
    write_sim_frame(fb, now);
  } else {
    fb.last_copy_bytes = copy_damage(fb);
  }
  fb.damage = Damage{};
}

// All map_len bytes are cleared, not only the visible lines; the reset unmaps and closes only when
// no other copy still holds the DeviceMapping.
void close_framebuffer(Framebuffer& fb) {
  if (fb.map != nullptr && fb.map_len != 0) std::memset(fb.map, 0, fb.map_len);
  fb.device.reset();
  fb.map = nullptr;
  fb.map_len = 0;
  fb.fd = -1;
  fb.pixels.clear();
  fb.pixels.shrink_to_fit();
}

}  // namespace zanli
