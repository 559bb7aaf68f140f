/*
 * These tests cover the framebuffer layer. The static checks keep its screen-info records and
 * ioctl numbers in line with the kernel's. The present tests point fb.map at a plain byte vector
 * filled with 0xCC, so the real copy path writes into memory the test can inspect for stride,
 * short mappings, damage rectangles, pixel format conversion and rotation. frame_geometry is fed
 * hand-made ioctl answers. IsolatedEnvironment supplies environment variables and sysroot files,
 * so that open_framebuffer falls back to the simulator and the PNG preview can be checked.
 */
#include <gtest/gtest.h>
#include <linux/fb.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "framebuffer/fb_device.h"
#include "framebuffer/framebuffer.h"
#include "support/random_seed.h"
#include "support/temp_dir.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace zanli {
namespace {

// Our records must match the kernel's for this word size (the ARM builds assert the same).
static_assert(sizeof(FbVarScreenInfo) == sizeof(fb_var_screeninfo));
// Offsets are checked for the fields the framebuffer code reads, not only the overall sizes.
static_assert(sizeof(FbFixScreenInfo) == sizeof(fb_fix_screeninfo));
static_assert(offsetof(FbFixScreenInfo, smem_len) == offsetof(fb_fix_screeninfo, smem_len));
static_assert(offsetof(FbFixScreenInfo, line_length) == offsetof(fb_fix_screeninfo, line_length));
static_assert(offsetof(FbVarScreenInfo, yoffset) == offsetof(fb_var_screeninfo, yoffset));
// The request numbers must equal the kernel's macros, or the ioctls on a real device would ask for
// the wrong thing.
static_assert(IOCTL_GET_VAR_SCREENINFO == FBIOGET_VSCREENINFO &&
              IOCTL_GET_FIX_SCREENINFO == FBIOGET_FSCREENINFO &&
              IOCTL_PAN_DISPLAY == FBIOPAN_DISPLAY);

// A 3 x 4 frame whose pixel (x, y) holds a distinct word, for checking where bytes land.
Framebuffer numbered_frame() {
  Framebuffer fb = make_offscreen_framebuffer(3, 4);
  // Pixels hold 0xA0000001 through 0xA000000C. No byte of these words is 0xCC, so a written byte
  // can never pass for filler.
  for (std::uint32_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = 0xA0000000u + i + 1;
  return fb;
}

// This rebuilds a little-endian word from four device bytes, with byte 0 the lowest, so it can be
// compared to a frame pixel.
Color device_word(const std::vector<std::uint8_t>& device, std::size_t offset) {
  // Device memory holds each pixel as B, G, R, A.
  return Color{device[offset]} | Color{device[offset + 1]} << 8 | Color{device[offset + 2]} << 16 |
         Color{device[offset + 3]} << 24;
}

struct PresentCase {
  const char* name;
  // stride is the number of bytes from one device line to the next. The frame's own rows are 12
  // bytes.
  std::uint32_t stride;
  // map_len is the number of mapped device bytes. A whole frame needs 48 when lines are packed.
  std::size_t map_len;
  std::vector<int> rows_written;  // rows expected at their line start
};

// With a stride of 12 the copy is one block of min(map_len, 48) bytes, so a mapping of 30 gets
// rows 0 and 1 and half of row 2. With a stride of 20, row y needs bytes y*20 up to y*20+12. Row 3
// ends at 72, so mappings of 70 and 71 leave it wholly untouched.
TEST(Present, CopiesWholeRowsThatFitAtEachLineStart) {
  const std::vector<PresentCase> cases = {
      {"packed lines, room to spare", 12, 64, {0, 1, 2, 3}},
      {"packed lines, mapping shorter than a frame", 12, 30, {0, 1}},  // plus half of row 2
      {"padded lines", 20, 80, {0, 1, 2, 3}},
      {"padded lines, mapping shorter than a frame", 20, 70, {0, 1, 2}},
      {"padded lines, last row only partly mapped", 20, 71, {0, 1, 2}},
  };
  for (const PresentCase& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer fb = numbered_frame();
    std::vector<std::uint8_t> device(c.map_len, 0xCC);
    fb.map = device.data();
    fb.map_len = device.size();
    fb.stride = c.stride;
    present(fb);

    // Every byte not marked here must still be 0xCC. That includes the 8 padding bytes of each
    // padded line.
    std::vector<bool> written(device.size(), false);
    for (int y : c.rows_written) {
      for (std::uint32_t x = 0; x < 3; ++x) {
        const std::size_t offset = y * c.stride + x * 4;
        EXPECT_EQ(device_word(device, offset), fb.pixels[y * 3 + x]) << "row " << y;
        for (int b = 0; b < 4; ++b) written[offset + b] = true;
      }
    }
    // Bytes of a partly copied row have no whole-pixel check above, so packed cases compare every
    // copied byte directly.
    if (c.stride == 12) {
      // A single block copy: everything up to min(map_len, frame) is frame bytes.
      const auto* frame = reinterpret_cast<const std::uint8_t*>(fb.pixels.data());
      for (std::size_t i = 0; i < std::min<std::size_t>(c.map_len, 48); ++i) {
        EXPECT_EQ(device[i], frame[i]) << "byte " << i;
        written[i] = true;
      }
    }
    for (std::size_t i = 0; i < device.size(); ++i) {
      if (!written[i]) {
        EXPECT_EQ(device[i], 0xCC) << "byte " << i << " should be untouched";
      }
    }
  }
}

// Over random frames that each change a few random rectangles (and now and then everything), a
// device fed only the damaged regions holds exactly what a device fed whole frames holds, for
// packed and padded lines and mappings shorter than a frame.
TEST(Present, DamageOnlyPresentsLeaveTheDeviceAsWholePresentsDo) {
  // The seed is printed in the trace, so a failing run can be repeated.
  const unsigned seed = test::test_seed();
  std::mt19937 random(seed);
  // uniform_int_distribution includes both bounds, so roll(0, 6) can give 0 or 6.
  const auto roll = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  struct Device {
    std::uint32_t stride;
    std::size_t map_len;
  };
  constexpr std::uint32_t W = 37, H = 23;
  // The four devices are: packed and whole (3404 bytes), packed and 150 bytes short, padded by 12
  // and whole, and padded to a 156-byte stride with 2000 bytes. In the last one row k fits only
  // while k*156+148 <= 2000, so only rows 0 to 11 are sent.
  for (const Device d : {Device{W * 4, W * H * 4}, Device{W * 4, W * H * 4 - 150},
                         Device{W * 4 + 12, (W * 4 + 12) * H}, Device{W * 4 + 8, 2000}}) {
    SCOPED_TRACE("stride " + std::to_string(d.stride) + ", map " + std::to_string(d.map_len) +
                 ", seed " + std::to_string(seed));
    Framebuffer damaged = make_offscreen_framebuffer(W, H);
    Framebuffer whole = make_offscreen_framebuffer(W, H);
    std::vector<std::uint8_t> damaged_device(d.map_len, 0xCC), whole_device(d.map_len, 0xCC);
    // The structured binding copies a pair of pointers, so the writes reach both frames and both
    // vectors.
    for (auto [fb, device] : {std::pair{&damaged, &damaged_device}, {&whole, &whole_device}}) {
      fb->map = device->data();
      fb->map_len = device->size();
      fb->stride = d.stride;
    }
    present(damaged);  // the first frame goes whole
    present(whole);
    for (int frame = 0; frame < 300; ++frame) {
      std::vector<Rect> changed;
      // A frame may change nothing at all. It then presents an empty damage list, which must leave
      // the device as it was.
      for (int n = roll(0, 6); n > 0; --n) {
        // Some reach past the edges; the damage keeps what lies inside.
        const Rect r{roll(-5, W), roll(-5, H), roll(0, 20), roll(0, 12)};
        const Color color = static_cast<Color>(random());
        // The pixel loops clamp to the frame, while the unclamped rectangle is what goes into the
        // damage list.
        for (std::int32_t y = std::max(r.y, 0); y < std::min<std::int32_t>(r.y + r.h, H); ++y) {
          for (std::int32_t x = std::max(r.x, 0); x < std::min<std::int32_t>(r.x + r.w, W); ++x) {
            set_pixel(damaged, x, y, color);
            set_pixel(whole, x, y, color);
          }
        }
        changed.push_back(r);
      }
      // About one frame in 21 sets no damage. It must then be sent whole, like the first present.
      if (roll(0, 20) != 0) set_damage(damaged, changed);  // else the frame goes whole
      present(damaged);
      present(whole);
      // ASSERT stops at the first frame that differs, so the failures do not repeat for the rest
      // of the run.
      ASSERT_EQ(damaged_device, whole_device) << "frame " << frame;
      // After each present the damage goes back to whole.
      EXPECT_TRUE(damaged.damage.whole);  // the next frame is whole unless it says otherwise
    }
  }
}

// The frame is 100 by 50 with a 400-byte stride, and the first present copies all 20000 bytes. The
// damage then covers 20*5 pixels, plus 5 by 10 for the second rectangle, whose rows 40 to 59 are
// cut to 40 to 49. That is 150 pixels, or 600 bytes.
TEST(Present, DamagedRegionsAloneAreCopied) {
  Framebuffer fb = make_offscreen_framebuffer(100, 50);
  std::vector<std::uint8_t> device(100 * 50 * 4, 0);
  fb.map = device.data();
  fb.map_len = device.size();
  present(fb);
  EXPECT_EQ(fb.last_copy_bytes, device.size());
  set_damage(fb, {{10, 10, 20, 5}, {50, 40, 5, 20}});  // the second is cut at the bottom
  present(fb);
  EXPECT_EQ(fb.last_copy_bytes, (20u * 5 + 5 * 10) * 4);
}

// Closing zeroes the whole mapping, including the 16 bytes past the frame. It then drops the
// pixels and forgets the mapping.
TEST(Present, CloseLeavesMappedScreenBlack) {
  Framebuffer fb = numbered_frame();
  std::vector<std::uint8_t> device(64, 0xCC);
  fb.map = device.data();
  fb.map_len = device.size();
  fb.stride = 12;
  present(fb);
  close_framebuffer(fb);
  EXPECT_EQ(device, std::vector<std::uint8_t>(64, 0));
  EXPECT_TRUE(fb.pixels.empty());
  EXPECT_EQ(fb.map, nullptr);
}

// Each channel is the source weighted by alpha plus the destination weighted by 255 minus alpha,
// divided by 255 and floored. The destination's own alpha byte plays no part.
TEST(BlendPixel, FloorsEachChannelAndStoresOpaqueAlpha) {
  Framebuffer fb = make_offscreen_framebuffer(1, 1);
  fb.pixels[0] = 0x10FF8000;
  blend_pixel(fb, 0, 0, 0x00000000 | 0x0000FF, 100);
  // red 255*155/255 = 155, green 128*155/255 = 77.8 -> 77, blue 255*100/255 = 100
  EXPECT_EQ(fb.pixels[0], 0xFF9B4D64u);
  // At full alpha the source replaces the pixel, and the stored alpha is still 0xFF although the
  // source's alpha byte is 0.
  blend_pixel(fb, 0, 0, 0x00123456, 255);
  EXPECT_EQ(fb.pixels[0], 0xFF123456u);
}

TEST(FrameGeometry, FollowsTheDeviceWhereItAnswers) {
  FbVarScreenInfo var{};
  FbFixScreenInfo fix{};
  // With everything zero, the profile size is used, the stride becomes 1280*4, and map_len is 0.
  FrameGeometry g = frame_geometry(1280, 720, var, fix);  // every query failed
  EXPECT_EQ(g.width, 1280u);
  EXPECT_EQ(g.height, 720u);
  EXPECT_EQ(g.stride, 1280u * 4);
  EXPECT_EQ(g.map_len, 0u);
  EXPECT_FALSE(g.needs_pan_reset);

  // A width alone does not count. Both xres and yres must be nonzero before the device's size
  // replaces the profile's.
  var.xres = 1024;  // yres 0: the profile size stays
  EXPECT_EQ(frame_geometry(1280, 720, var, fix).width, 1280u);

  var.yres = 768;
  var.yoffset = 768;
  fix.line_length = 4352;
  fix.smem_len = 4352 * 768 * 2;
  // The stride comes from line_length (4352, not 1024*4), and map_len is the whole of smem_len. A
  // nonzero yoffset asks for the pan to be reset.
  g = frame_geometry(1280, 720, var, fix);
  EXPECT_EQ(g.width, 1024u);
  EXPECT_EQ(g.height, 768u);
  EXPECT_EQ(g.stride, 4352u);
  EXPECT_EQ(g.map_len, 4352u * 768 * 2);
  EXPECT_TRUE(g.needs_pan_reset);
}

std::string open_and_capture(Framebuffer& fb, std::uint32_t w, std::uint32_t h) {
  // Capturing stdout lets the tests compare the exact notice that open_framebuffer prints.
  testing::internal::CaptureStdout();
  fb = open_framebuffer(w, h);
  return testing::internal::GetCapturedStdout();
}

// Every case ends in the simulator with the requested size, a packed stride, no file descriptor
// and pixels cleared to 0xFF0B0F19.
TEST(OpenFramebuffer, SimulatorWhenForcedOrWithoutDevice) {
  const std::string notice_forced =
      "[Framebuffer] Notice: Could not open /dev/fb0 (Forced simulator mode). Initializing "
      "Desktop Simulator mode.\n";
  const std::string unmappable =
      "[Framebuffer] Warning: mmap /dev/fb0 failed. Running in emulator mode.\n";
  struct Case {
    const char* simulator;  // nullptr: unset
    bool device_exists;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"1", true, notice_forced},
      {"true", true, notice_forced},
      {"TrUe", true, notice_forced},
      {"yes", true, unmappable},  // a plain file answers no ioctl: zero video memory
      {"0", true, unmappable},
      {nullptr, false,
       "[Framebuffer] Notice: Could not open /dev/fb0 (No such file or directory). "
       "Initializing Desktop Simulator mode.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simulator ? c.simulator : "(unset)");
    test::IsolatedEnvironment env;
    if (c.simulator) env.set("TRIMUI_SIMULATOR", c.simulator);
    // An empty regular file is created at the device path under the sysroot, so opening succeeds
    // but nothing after it does.
    if (c.device_exists) env.sysroot().write("dev/fb0", "");
    Framebuffer fb;
    EXPECT_EQ(open_and_capture(fb, 1024, 768), c.expected);
    EXPECT_TRUE(fb.is_simulator());
    EXPECT_EQ(fb.fd, -1);
    EXPECT_EQ(fb.width, 1024u);
    EXPECT_EQ(fb.height, 768u);
    EXPECT_EQ(fb.stride, 1024u * 4);
    ASSERT_EQ(fb.pixels.size(), 1024u * 768);
    EXPECT_EQ(fb.pixels.front(), 0xFF0B0F19u);
    EXPECT_EQ(fb.pixels.back(), 0xFF0B0F19u);
    // A simulator frame has no mapping to copy into.
    present(fb);  // does nothing, must not fail
    close_framebuffer(fb);
  }
}

struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// stbi_load is asked for exactly 3 channels. If loading fails the result stays 0 by 0 and empty,
// so the callers' size ASSERTs fail without reading out of range.
Png read_png(const std::string& path) {
  Png png;
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 3);
  if (data == nullptr) return png;
  // The pixels are copied out before the stb buffer is freed.
  png.rgb.assign(data, data + png.width * png.height * 3);
  stbi_image_free(data);
  return png;
}

TEST(SimulatorPng, WritesChangedFramesAtMostFourTimesASecond) {
  test::IsolatedEnvironment env;
  env.set("TRIMUI_SIMULATOR", "1");
  const std::string path = env.tmp().file("frame.png");
  env.set("ZANLI_SIM_PNG", path);
  Framebuffer fb;
  open_and_capture(fb, 64, 48);
  // Pixel 0 becomes 10 20 30 and pixel 1 becomes FF 00 00 in the preview's RGB bytes.
  clear(fb, 0x00102030);  // the alpha byte does not reach the preview
  fb.pixels[1] = 0xFFFF0000;

  const auto t0 = std::chrono::steady_clock::now();
  present(fb, t0);
  Png png = read_png(path);
  ASSERT_EQ(png.width, 64);
  ASSERT_EQ(png.height, 48);
  EXPECT_EQ((std::vector<std::uint8_t>(png.rgb.begin(), png.rgb.begin() + 6)),
            (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF, 0x00, 0x00}));

  // A change within the same quarter second waits, and the surface asks for another present
  // (the run loop would otherwise skip the frames of a still screen); a later present writes it.
  EXPECT_FALSE(fb.sim.held_back);
  fb.pixels[0] = 0xFF00FF00;
  // 100 ms after the last write is too soon, so the file still shows the old green of pixel 0.
  present(fb, t0 + std::chrono::milliseconds(100));
  EXPECT_EQ(read_png(path).rgb[1], 0x20);
  EXPECT_TRUE(fb.sim.held_back);
  // At 260 ms the quarter second has passed, and the held-back change is written.
  present(fb, t0 + std::chrono::milliseconds(260));
  EXPECT_EQ(read_png(path).rgb[1], 0xFF);
  EXPECT_FALSE(fb.sim.held_back);

  // Unchanged pixels are not written again.
  std::filesystem::remove(path);
  present(fb, t0 + std::chrono::seconds(5));
  EXPECT_FALSE(file_exists(path));
  // No temporary files are left beside the preview.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.tmp().path()), {}), 0);
}

// Without ZANLI_SIM_PNG, presenting in the simulator writes no file.
TEST(SimulatorPng, NothingWithoutAPath) {
  test::IsolatedEnvironment env;
  env.set("TRIMUI_SIMULATOR", "1");
  Framebuffer fb;
  open_and_capture(fb, 8, 8);
  present(fb);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.tmp().path()), {}), 0);
}

}  // namespace
}  // namespace zanli

namespace zanli {
namespace {

// Each channel gets its offset. The lengths are 5, 6 and 5 for 16 bits and 8 otherwise, and
// green_length applies only outside 16 bits.
FbVarScreenInfo var_with(std::uint32_t bpp, std::uint32_t red, std::uint32_t green,
                         std::uint32_t blue, std::uint32_t green_length = 8) {
  FbVarScreenInfo var{};
  var.bits_per_pixel = bpp;
  const std::uint32_t length = bpp == 16 ? 5 : 8;
  var.red = {red, length, 0};
  var.green = {green, bpp == 16 ? 6 : green_length, 0};
  var.blue = {blue, length, 0};
  return var;
}

// A zeroed record is taken as Bgra32. For 32 bits, red at offset 16 means B, G, R, A bytes and red
// at 0 means R, G, B, A. Of the 16-bit layouts only red at 11 is accepted, and any other depth or
// channel length is refused.
TEST(DevicePixelFormat, FromBitsPerPixelAndChannelOffsets) {
  struct Case {
    const char* name;
    FbVarScreenInfo var;
    std::optional<DevicePixelFormat> format;
  };
  const std::vector<Case> cases = {
      {"nothing reported", FbVarScreenInfo{}, DevicePixelFormat::Bgra32},
      {"32-bit, red high", var_with(32, 16, 8, 0), DevicePixelFormat::Bgra32},
      {"32-bit, red low", var_with(32, 0, 8, 16), DevicePixelFormat::Rgba32},
      {"16-bit RGB565", var_with(16, 11, 5, 0), DevicePixelFormat::Rgb565},
      {"16-bit BGR565", var_with(16, 0, 5, 11), std::nullopt},
      {"24-bit", var_with(24, 16, 8, 0), std::nullopt},
      {"32-bit, odd green", var_with(32, 16, 8, 0, 6), std::nullopt},
      {"8-bit palette", var_with(8, 0, 0, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_pixel_format(c.var), c.format) << c.name;
  }
  EXPECT_EQ(unsupported_format_line(var_with(24, 16, 8, 0)),
            "[Framebuffer] Error: unsupported pixel format (24 bits per pixel, red 8@16, green "
            "8@8, blue 8@0). Running in simulator mode.");
}

// A memory device of the given size and format, presented to through the real present path.
struct MemoryDevice {
  // bytes owns the device memory that fb.map points into.
  std::vector<std::uint8_t> bytes;
  Framebuffer fb;
  MemoryDevice(Framebuffer frame, DevicePixelFormat format, int rotation, std::uint32_t stride)
      : fb(std::move(frame)) {
    // A sideways panel swaps the device's width and height relative to the picture.
    const bool sideways = rotation == 90 || rotation == 270;
    fb.format = format;
    fb.rotation = rotation;
    fb.device_width = sideways ? fb.height : fb.width;
    fb.device_height = sideways ? fb.width : fb.height;
    fb.stride = stride;
    // The buffer is one stride per device line, filled with 0xCC so that untouched bytes can be
    // seen.
    bytes.assign(std::size_t{stride} * fb.device_height, 0xCC);
    fb.map = bytes.data();
    fb.map_len = bytes.size();
  }
  std::uint32_t word(std::size_t x, std::size_t y) const {
    const std::size_t at = y * fb.stride + x * 4;
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
  }
  std::uint16_t half(std::size_t x, std::size_t y) const {
    const std::size_t at = y * fb.stride + x * 2;
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
  }
};

// Each channel keeps its top 5, 6 or 5 bits. For 0x123456 that is 0x12>>3 = 2, 0x34>>2 = 13 and
// 0x56>>3 = 10, giving 0x1000 + 0x1A0 + 0xA = 0x11AA. Alpha is dropped, so 0x00F8FCF8 becomes
// 0xFFFF.
TEST(Present, SixteenBitDeviceGetsRgb565) {
  Framebuffer frame = make_offscreen_framebuffer(4, 2);
  frame.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                  0xFF000000, 0xFF808080, 0xFF123456, 0x00F8FCF8};
  // The 4 pixels take 8 bytes of each 10-byte line.
  MemoryDevice device(std::move(frame), DevicePixelFormat::Rgb565, 0, 10);  // 2 padding bytes
  set_damage(device.fb, {Rect{0, 0, 1, 1}});  // a converted frame is always sent whole
  present(device.fb);
  const std::vector<std::uint16_t> expected = {0xF800, 0x07E0, 0x001F, 0xFFFF,
                                               0x0000, 0x8410, 0x11AA, 0xFFFF};
  for (std::size_t y = 0; y < 2; ++y) {
    for (std::size_t x = 0; x < 4; ++x) {
      EXPECT_EQ(device.half(x, y), expected[y * 4 + x]) << x << "," << y;
    }
    EXPECT_EQ(device.bytes[y * 10 + 8], 0xCC);  // past the line's pixels: untouched
    EXPECT_EQ(device.bytes[y * 10 + 9], 0xCC);
  }
}

// Red and blue trade places while the alpha byte is kept as it is, so 0x80 survives.
TEST(Present, RedFirstDeviceGetsSwappedChannels) {
  Framebuffer frame = make_offscreen_framebuffer(2, 1);
  frame.pixels = {0xFF112233, 0x80445566};
  MemoryDevice device(std::move(frame), DevicePixelFormat::Rgba32, 0, 8);
  present(device.fb);
  // Bytes R, G, B, A: read back little-endian as 0xAABBGGRR.
  EXPECT_EQ(device.word(0, 0), 0xFF332211u);
  EXPECT_EQ(device.word(1, 0), 0x80665544u);
}

TEST(Present, RotatedDeviceGetsThePictureTurnedClockwise) {
  // The picture, 3 wide and 2 high:   a b c
  //                                   d e f
  struct Case {
    int rotation;
    std::vector<std::vector<char>> device_rows;
  };
  const std::vector<Case> cases = {
      {0, {{'a', 'b', 'c'}, {'d', 'e', 'f'}}},
      {90, {{'d', 'a'}, {'e', 'b'}, {'f', 'c'}}},
      {180, {{'f', 'e', 'd'}, {'c', 'b', 'a'}}},
      {270, {{'c', 'f'}, {'b', 'e'}, {'a', 'd'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    Framebuffer frame = make_offscreen_framebuffer(3, 2);
    // Pixel i carries the letter 'a' + i in its low byte, which makes its position readable on the
    // device.
    for (std::uint32_t i = 0; i < 6; ++i) frame.pixels[i] = 0xFF000000u + 'a' + i;
    const auto device_w = static_cast<std::uint32_t>(c.device_rows[0].size());
    // The device lines are packed, one word per device pixel.
    MemoryDevice device(std::move(frame), DevicePixelFormat::Bgra32, c.rotation, device_w * 4);
    present(device.fb);
    for (std::size_t y = 0; y < c.device_rows.size(); ++y) {
      for (std::size_t x = 0; x < device_w; ++x) {
        EXPECT_EQ(device.word(x, y), 0xFF000000u + static_cast<std::uint32_t>(c.device_rows[y][x]))
            << x << "," << y;
      }
    }
  }
}

// A 480 by 640 panel turned 270 degrees shows a 640 by 480 picture. With no line_length reported,
// the stride is the device width times 2 bytes for RGB565.
TEST(FrameGeometry, SidewaysPanelSwapsThePicturesSides) {
  FbVarScreenInfo var{};
  var.xres = 480;
  var.yres = 640;
  FbFixScreenInfo fix{};
  const FrameGeometry g = frame_geometry(1024, 768, var, fix, 270, DevicePixelFormat::Rgb565);
  EXPECT_EQ(g.width, 640u);
  EXPECT_EQ(g.height, 480u);
  EXPECT_EQ(g.device_width, 480u);
  EXPECT_EQ(g.stride, 480u * 2);
}

// Sizes from 640x480 to 1920x1080 are taken as given. Anything else prints a notice and keeps the
// requested 1024x768.
TEST(OpenFramebuffer, SimulatorSizeFromZanliScreen) {
  struct Case {
    const char* value;
    std::uint32_t w, h;
    std::string extra;  // printed after the simulator notice
  };
  const std::vector<Case> cases = {
      {"640x480", 640, 480, ""},
      {"1920x1080", 1920, 1080, ""},
      {"4000x3000", 1024, 768,
       "[Framebuffer] Notice: ZANLI_SCREEN=4000x3000 is not WxH from 640x480 to 1920x1080; "
       "using 1024x768.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    test::IsolatedEnvironment env;
    env.set("TRIMUI_SIMULATOR", "1");
    env.set("ZANLI_SCREEN", c.value);
    Framebuffer fb;
    EXPECT_EQ(open_and_capture(fb, 1024, 768),
              "[Framebuffer] Notice: Could not open /dev/fb0 (Forced simulator mode). "
              "Initializing Desktop Simulator mode.\n" +
                  c.extra);
    EXPECT_EQ(fb.width, c.w);
    EXPECT_EQ(fb.height, c.h);
    EXPECT_EQ(fb.pixels.size(), std::size_t{c.w} * c.h);
  }
}

}  // namespace
}  // namespace zanli
