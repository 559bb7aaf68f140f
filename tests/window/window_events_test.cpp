// The window's events in this process under Xvfb: a gamepad (SDL's virtual controller), held
// keys and closing, each checked on the input channel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "files/files.h"
#include "support/required_suites.h"
#include "support/temp_dir.h"
#include "window/desktop_window.h"
#include "window/key_repeat.h"
#include "window/virtual_display.h"

// SDL loads libdbus for the desktop's input methods; libdbus keeps a table until exit by design.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace zanli {
namespace {

using namespace std::chrono_literals;

std::vector<ButtonCode> drain(Channel<ButtonCode>& input) {
  std::vector<ButtonCode> codes;
  while (std::optional<ButtonCode> code = input.try_receive()) codes.push_back(*code);
  return codes;
}

class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(test::XVFB_PATH)) {
      ZANLI_SKIP_UNLESS_REQUIRED("Xvfb (Debian xvfb) is not installed");
    }
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    env_.set("DISPLAY", display_.name());
    env_.set("WAYLAND_DISPLAY", "");
    env_.set("SDL_VIDEODRIVER", "x11");
    env_.set("SDL_RENDER_DRIVER", "software");
    env_.set("SDL_FRAMEBUFFER_ACCELERATION", "0");
    window_ = open_desktop_window(320, 240, {input_.sender(), [this] { ++closes_; }});
    ASSERT_TRUE(window_);
  }

  // Polls as the run loop does, once per frame, and returns what reached the channel.
  std::vector<ButtonCode> frames(int count) {
    for (int i = 0; i < count; ++i) {
      poll_window_events(*window_);
      std::this_thread::sleep_for(16ms);
    }
    return drain(input_);
  }

  void push_key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  test::VirtualDisplay display_;
  test::IsolatedEnvironment env_;
  Channel<ButtonCode> input_;
  int closes_ = 0;
  DesktopWindowPtr window_;
};

TEST_F(WindowEvents, GamepadPressesConsoleButtons) {
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  EXPECT_TRUE(frames(3).empty());  // the window opens the controller it is told about
  // The virtual controller's buttons and axes are numbered as SDL's controller controls.
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(pad, nullptr) << "the window did not open the gamepad";

  const std::pair<SDL_GameControllerButton, ButtonCode> presses[] = {
      {SDL_CONTROLLER_BUTTON_B, ButtonCode::A},  // east
      {SDL_CONTROLLER_BUTTON_A, ButtonCode::B},  // south
      {SDL_CONTROLLER_BUTTON_GUIDE, ButtonCode::Menu},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ButtonCode::Left},
  };
  for (const auto& [control, button] : presses) {
    SDL_JoystickSetVirtualButton(pad, control, SDL_PRESSED);
    EXPECT_EQ(frames(2), std::vector<ButtonCode>{button});
    // A held gamepad button does not repeat, as the console's hat and buttons do not.
    EXPECT_TRUE(frames(20).empty());
    SDL_JoystickSetVirtualButton(pad, control, SDL_RELEASED);
    EXPECT_TRUE(frames(2).empty());
  }

  // The virtual trigger's full travel is -32768..32767.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  EXPECT_EQ(frames(2), std::vector<ButtonCode>{ButtonCode::R2});
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
  EXPECT_TRUE(frames(2).empty());
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  EXPECT_EQ(frames(2), std::vector<ButtonCode>{ButtonCode::L2});

  EXPECT_EQ(SDL_JoystickDetachVirtual(index), 0);
  EXPECT_TRUE(frames(2).empty());
}

TEST_F(WindowEvents, HeldKeyRepeatsAtTheConsolePaceAndClosingIsReportedOnce) {
  using Clock = std::chrono::steady_clock;
  // The window takes the press's time while polling, between these two instants.
  const Clock::time_point before_press = Clock::now();
  push_key(SDL_KEYDOWN, SDLK_DOWN);
  EXPECT_EQ(frames(1), std::vector<ButtonCode>{ButtonCode::Down});
  const Clock::time_point after_press = Clock::now();

  // Nothing before the repeat delay.
  Clock::time_point last_poll = Clock::now();
  while (Clock::now() - after_press < 150ms) {
    poll_window_events(*window_);
    last_poll = Clock::now();
    std::this_thread::sleep_for(16ms);
  }
  const std::vector<ButtonCode> early = drain(input_);
  if (last_poll - before_press < KEY_REPEAT_DELAY) {
    EXPECT_TRUE(early.empty());
  }
  // Held for over half a second: repeats, no more than one per period after the delay.
  while (Clock::now() - after_press < 600ms) {
    poll_window_events(*window_);
    last_poll = Clock::now();
    std::this_thread::sleep_for(16ms);
  }
  std::vector<ButtonCode> held = drain(input_);
  held.insert(held.begin(), early.begin(), early.end());
  const auto most = 1 + (last_poll - before_press - KEY_REPEAT_DELAY) / KEY_REPEAT_PERIOD;
  EXPECT_GE(held.size(), 1u);
  EXPECT_LE(static_cast<long>(held.size()), static_cast<long>(most));
  for (const ButtonCode code : held) EXPECT_EQ(code, ButtonCode::Down);
  push_key(SDL_KEYUP, SDLK_DOWN);
  EXPECT_TRUE(frames(20).empty());

  // SDL's own repeats (at the desktop's pace) are not passed on.
  push_key(SDL_KEYDOWN, SDLK_DOWN, 1);
  EXPECT_TRUE(frames(20).empty());
  // Keys outside the table press nothing.
  push_key(SDL_KEYDOWN, SDLK_a);
  EXPECT_TRUE(frames(20).empty());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  frames(1);
  EXPECT_EQ(closes_, 1);
}

}  // namespace
}  // namespace zanli
