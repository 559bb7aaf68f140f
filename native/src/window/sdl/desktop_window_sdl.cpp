// The desktop window on SDL2: one window, one renderer, one streaming texture of the frame's
// size. The renderer's logical size is the frame's, so SDL scales it to the window with its
// aspect ratio kept and black bars around it.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "window/desktop_window.h"
#include "window/key_repeat.h"
#include "window/sdl/window_keys.h"

namespace zanli {

class DesktopWindow {
 public:
  DesktopWindowLinks links;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool has_frame = false;
  bool close_reported = false;
  KeyRepeat repeat;
  std::map<SDL_JoystickID, SDL_GameController*> controllers;
  std::map<SDL_JoystickID, TriggerState> triggers;

  ~DesktopWindow() {
    for (const auto& [id, controller] : controllers) SDL_GameControllerClose(controller);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

void DesktopWindowCloser::operator()(DesktopWindow* window) const {
  delete window;
}

namespace {

void print_line(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

// Draws the last frame again: after every new frame, and when the window was resized or
// uncovered while the app had nothing new to present.
void render(DesktopWindow& w) {
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  if (w.has_frame) SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
}

void send(const DesktopWindow& w, std::optional<ButtonCode> button) {
  if (button) w.links.buttons.send(*button);
}

void report_close(DesktopWindow& w) {
  if (w.close_reported) return;
  w.close_reported = true;
  if (w.links.on_close) w.links.on_close();
}

void on_key_down(DesktopWindow& w, const SDL_KeyboardEvent& key) {
  // SDL's own repeats follow the desktop's setting; ours follow the console's.
  if (key.repeat != 0) return;
  const std::optional<ButtonCode> button = button_for_key(key.keysym.sym);
  if (!button) return;
  w.links.buttons.send(*button);
  key_pressed(w.repeat, key.keysym.sym, *button, std::chrono::steady_clock::now());
}

void on_window_event(DesktopWindow& w, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      report_close(w);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      keys_released(w.repeat);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      render(w);
      break;
    default:
      break;
  }
}

void on_controller_added(DesktopWindow& w, int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (controller == nullptr) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (w.controllers.count(id) != 0) {
    SDL_GameControllerClose(controller);  // reported twice; already open
    return;
  }
  w.controllers[id] = controller;
  w.triggers[id] = {};
}

void on_controller_removed(DesktopWindow& w, SDL_JoystickID id) {
  const auto found = w.controllers.find(id);
  if (found == w.controllers.end()) return;
  SDL_GameControllerClose(found->second);
  w.controllers.erase(found);
  w.triggers.erase(id);
}

void handle(DesktopWindow& w, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      report_close(w);
      break;
    case SDL_WINDOWEVENT:
      on_window_event(w, event.window);
      break;
    case SDL_KEYDOWN:
      on_key_down(w, event.key);
      break;
    case SDL_KEYUP:
      key_released(w.repeat, event.key.keysym.sym);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      on_controller_added(w, event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      on_controller_removed(w, event.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      send(w, button_for_controller_button(event.cbutton.button));
      break;
    case SDL_CONTROLLERAXISMOTION:
      send(w, trigger_moved(w.triggers[event.caxis.which], event.caxis.axis, event.caxis.value));
      break;
    default:
      break;
  }
}

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Why there is no display to open a window on, or empty when SDL opened one. Without a desktop
// SDL would fall back to drawing off screen, which shows nothing to anyone.
std::string display_missing() {
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string reason = SDL_GetError();
    SDL_Quit();
    return reason;
  }
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (driver == "offscreen" || driver == "dummy") {
    SDL_Quit();
    return "only SDL's " + driver + " video driver is available";
  }
  return "";
}

}  // namespace

DesktopWindowPtr open_desktop_window(std::uint32_t width, std::uint32_t height,
                                     DesktopWindowLinks links) {
  // SIGINT and SIGTERM stay with the app's own orderly exit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  const std::string no_display = display_missing();
  if (!no_display.empty()) {
    print_line("[Window] No display available (" + no_display + "). Running without a window.");
    return nullptr;
  }
  DesktopWindowPtr w(new DesktopWindow);
  w->links = std::move(links);
  w->width = width;
  w->height = height;
  // Without gamepad support the keys still work.
  (void)SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

  const int wi = static_cast<int>(width);
  const int he = static_cast<int>(height);
  w->window = SDL_CreateWindow("zanli-ai", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, wi, he,
                               SDL_WINDOW_RESIZABLE);
  if (w->window != nullptr) w->renderer = SDL_CreateRenderer(w->window, -1, 0);
  if (w->renderer != nullptr) {
    // X8R8G8B8 reads the frame's words as they are and ignores their alpha byte.
    w->texture =
        SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, wi, he);
  }
  if (w->texture == nullptr || SDL_RenderSetLogicalSize(w->renderer, wi, he) != 0) {
    print_line(std::string("[Window] Could not open a window (") + SDL_GetError() +
               "). Running without a window.");
    return nullptr;
  }
  print_line("[Window] Showing frames in a " + std::to_string(width) + "x" +
             std::to_string(height) + " window.");
  render(*w);
  return w;
}

void show_frame(DesktopWindow& window, const Framebuffer& frame) {
  // The texture has the size the window was opened with, which is the frame's for the run.
  if (frame.width != window.width || frame.height != window.height) return;
  SDL_UpdateTexture(window.texture, nullptr, frame.pixels.data(),
                    static_cast<int>(frame.width * sizeof(Color)));
  window.has_frame = true;
  render(window);
}

void poll_window_events(DesktopWindow& window) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle(window, event);
  const int due = due_repeats(window.repeat, std::chrono::steady_clock::now());
  for (int i = 0; i < due; ++i) window.links.buttons.send(window.repeat.button);
}

}  // namespace zanli
