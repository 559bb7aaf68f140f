#pragma once

// The desktop window of simulator mode: shows every presented frame, scaled to the window with
// its aspect ratio kept (black bars), and turns the PC's keys and a gamepad into buttons on the
// app's input channel, so every screen behaves as on the console. Only the run loop's thread
// touches it. Builds without SDL2 (the console's) have no window and say so when asked for one.

#include <cstdint>
#include <functional>
#include <memory>

#include "channel/channel.h"
#include "device/button_code.h"
#include "framebuffer/framebuffer.h"

namespace zanli {

class DesktopWindow;
struct DesktopWindowCloser {
  void operator()(DesktopWindow* window) const;
};
using DesktopWindowPtr = std::unique_ptr<DesktopWindow, DesktopWindowCloser>;

struct DesktopWindowLinks {
  Sender<ButtonCode> buttons;      // the input channel
  std::function<void()> on_close;  // the user closed the window
};

// A window titled "zanli-ai" of the frame's size, or none when there is no display (or no
// window support in this build); then one "[Window] ..." line says why and the app runs on.
DesktopWindowPtr open_desktop_window(std::uint32_t width, std::uint32_t height,
                                     DesktopWindowLinks links);

// Shows the frame just presented.
void show_frame(DesktopWindow& window, const Framebuffer& frame);

// Once per frame: takes the window's pending events (keys, gamepads, resizing, closing) without
// waiting, sends the buttons they mean and the key repeats that are due.
void poll_window_events(DesktopWindow& window);

}  // namespace zanli
