#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zanli {

struct AppState;

// Named app states covering every screen and state, for the screen gallery tool and the tests
// that look at whole frames. Each scene fills a fresh state; the clock is frozen so animations
// draw the same frame every time.
struct GalleryScene {
  std::string name;
  std::function<void(AppState&)> prepare;
};

inline constexpr const char* GALLERY_LOCAL_IP = "192.168.1.23";

std::vector<GalleryScene> gallery_scenes();

// A state as the app has it after start-up, with a frozen clock and no jobs or audio.
void prepare_gallery_state(AppState& state, int width, int height, bool dark);

}  // namespace zanli
