#pragma once

// The Linux frame buffer interface as the kernel lays it out for the build's word size
// (declared here so the static ARM builds need no kernel headers), and the pure decisions
// open_framebuffer takes from the device's answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zanli {

inline constexpr unsigned long IOCTL_GET_VAR_SCREENINFO = 0x4600;
inline constexpr unsigned long IOCTL_GET_FIX_SCREENINFO = 0x4602;
inline constexpr unsigned long IOCTL_PAN_DISPLAY = 0x4606;

struct FbBitfield {
  std::uint32_t offset;
  std::uint32_t length;
  std::uint32_t msb_right;
};

struct FbVarScreenInfo {
  std::uint32_t xres, yres;
  std::uint32_t xres_virtual, yres_virtual;
  std::uint32_t xoffset, yoffset;
  std::uint32_t bits_per_pixel;
  std::uint32_t grayscale;
  FbBitfield red, green, blue, transp;
  std::uint32_t nonstd;
  std::uint32_t activate;
  std::uint32_t height, width;
  std::uint32_t accel_flags;
  std::uint32_t pixclock;
  std::uint32_t left_margin, right_margin, upper_margin, lower_margin;
  std::uint32_t hsync_len, vsync_len;
  std::uint32_t sync;
  std::uint32_t vmode;
  std::uint32_t rotate;
  std::uint32_t colorspace;
  std::uint32_t reserved[4];
};

// The two "unsigned long" addresses make this record word-size dependent.
struct FbFixScreenInfo {
  char id[16];
  unsigned long smem_start;
  std::uint32_t smem_len;
  std::uint32_t type;
  std::uint32_t type_aux;
  std::uint32_t visual;
  std::uint16_t xpanstep, ypanstep, ywrapstep;
  std::uint32_t line_length;
  unsigned long mmio_start;
  std::uint32_t mmio_len;
  std::uint32_t accel;
  std::uint16_t capabilities;
  std::uint16_t reserved[2];
};

static_assert(sizeof(FbVarScreenInfo) == 160);
static_assert(offsetof(FbVarScreenInfo, xoffset) == 16);
#if defined(__LP64__)
static_assert(sizeof(FbFixScreenInfo) == 80);
static_assert(offsetof(FbFixScreenInfo, smem_len) == 24);
static_assert(offsetof(FbFixScreenInfo, line_length) == 48);
#else
static_assert(sizeof(FbFixScreenInfo) == 68);
static_assert(offsetof(FbFixScreenInfo, smem_len) == 20);
static_assert(offsetof(FbFixScreenInfo, line_length) == 44);
#endif

// How a device stores one pixel. The back buffer is always 32-bit 0xAARRGGBB words, which in
// memory are the bytes B, G, R, A: Bgra32 takes them as they are, the others are converted.
enum class DevicePixelFormat { Bgra32, Rgba32, Rgb565 };

// The format from bits_per_pixel and the channel offsets, or none when it is one the app cannot
// draw. A record the device left zero (a failed query) counts as Bgra32.
std::optional<DevicePixelFormat> device_pixel_format(const FbVarScreenInfo& var);
// The one line that names a refused format.
std::string unsupported_format_line(const FbVarScreenInfo& var);

std::uint32_t bytes_per_pixel(DevicePixelFormat format);

// What a frame looks like on a device, decided from its (possibly zeroed) screen records.
struct FrameGeometry {
  std::uint32_t width;  // of the picture the app draws: the device's, turned by the rotation
  std::uint32_t height;
  std::uint32_t device_width;  // of the device's visible area
  std::uint32_t device_height;
  std::uint32_t stride;  // bytes per device line
  std::size_t map_len;   // bytes of video memory to map; 0 means the mapping is refused
  bool needs_pan_reset;  // the visible area does not start at the start of video memory
};

// The profile size is the picture's; a rotation of 90 or 270 swaps the device's sides.
FrameGeometry frame_geometry(std::uint32_t profile_width, std::uint32_t profile_height,
                             const FbVarScreenInfo& var, const FbFixScreenInfo& fix,
                             int rotation = 0,
                             DevicePixelFormat format = DevicePixelFormat::Bgra32);

}  // namespace zanli
