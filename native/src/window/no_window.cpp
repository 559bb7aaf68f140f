// Builds without SDL2 (the console's static programs): asking for a window only says so.
#include <cstdio>

#include "window/desktop_window.h"

namespace zanli {

class DesktopWindow {};

void DesktopWindowCloser::operator()(DesktopWindow* window) const {
  delete window;
}

DesktopWindowPtr open_desktop_window(std::uint32_t, std::uint32_t, DesktopWindowLinks) {
  std::puts("[Window] This build has no desktop window. Running without a window.");
  std::fflush(stdout);
  return nullptr;
}

void show_frame(DesktopWindow&, const Framebuffer&) {}

void poll_window_events(DesktopWindow&) {}

}  // namespace zanli
