// Renders every screen and state at both console resolutions in both themes to PNG files:
//   screen_gallery [output folder]   (default: ./gallery)
// File names: {scene}_{width}x{height}_{theme}.png
#include <cstdio>
#include <filesystem>
#include <string>

#include "framebuffer/frame_png.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "state/app_state.h"

int main(int argc, char** argv) {
  using namespace zanli;
  const std::string out = argc > 1 ? argv[1] : "gallery";
  std::filesystem::create_directories(out);
  struct Size {
    int w, h;
  };
  int written = 0;
  for (const Size size : {Size{1280, 720}, Size{1024, 768}}) {
    Framebuffer fb = make_offscreen_framebuffer(static_cast<std::uint32_t>(size.w),
                                                static_cast<std::uint32_t>(size.h));
    Result<Graphics> graphics = create_graphics(fb);
    if (!graphics) {
      std::fprintf(stderr, "%s\n", graphics.error().c_str());
      return 1;
    }
    ScreenRenderer renderer(*graphics);
    for (const bool dark : {true, false}) {
      for (const GalleryScene& scene : gallery_scenes()) {
        AppState state;
        prepare_gallery_state(state, size.w, size.h, dark);
        scene.prepare(state);
        renderer.draw(state);
        const std::string path = out + "/" + scene.name + "_" + std::to_string(size.w) + "x" +
                                 std::to_string(size.h) + "_" + (dark ? "dark" : "light") + ".png";
        if (!write_png_atomically(path, fb.pixels.data(), fb.width, fb.height)) {
          std::fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
        ++written;
      }
    }
  }
  std::printf("%d frames written to %s\n", written, out.c_str());
  return 0;
}
