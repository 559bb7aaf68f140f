// Renders every screen and state at every screen size the layout is made for, in both themes,
// to PNG files:
//   screen_gallery [output folder]   (default: ./gallery)
// File names: {scene}_{width}x{height}_{theme}.png
#include <cstdio>
#include <filesystem>
#include <string>

#include "framebuffer/frame_png.h"
#include "framebuffer/framebuffer.h"
#include "framebuffer/screen_size.h"
#include "graphics/text.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "state/app_state.h"

int main(int argc, char** argv) {
  using namespace zanli;
  // Without an argument the folder is "gallery" under the working directory; create_directories
  // also makes missing parents.
  const std::string out = argc > 1 ? argv[1] : "gallery";
  std::filesystem::create_directories(out);
  int written = 0;
  for (const ScreenSize size : SCREEN_SIZES) {
    // One framebuffer and renderer per size serve every scene in both themes.
    Framebuffer fb = make_offscreen_framebuffer(size.width, size.height);
    Result<Graphics> graphics = create_graphics(fb);
    if (!graphics) {
      std::fprintf(stderr, "%s\n", graphics.error().c_str());
      return 1;
    }
    // The layout scale is chosen from the frame's size.
    graphics->set_layout_scale(layout_scale_for(fb.width, fb.height));
    ScreenRenderer renderer(*graphics);
    for (const bool dark : {true, false}) {
      for (const GalleryScene& scene : gallery_scenes()) {
        // Each scene starts from a fresh AppState, so no scene's changes carry into the next.
        AppState state;
        prepare_gallery_state(state, static_cast<int>(size.width), static_cast<int>(size.height),
                              dark);
        scene.prepare(state);
        renderer.draw(state);
        const std::string path = out + "/" + scene.name + "_" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + "_" + (dark ? "dark" : "light") +
                                 ".png";
        // The first failed write ends the run with status 1; files already written stay.
        if (!write_png_atomically(path, fb.pixels.data(), fb.width, fb.height)) {
          std::fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
        ++written;
      }
    }
  }
  // The count is sizes times two themes times scenes.
  std::printf("%d frames written to %s\n", written, out.c_str());
  return 0;
}
