// What the PC's keys and a gamepad mean as console buttons, and how a held key repeats.
#include <gtest/gtest.h>

#include <set>

#include "window/key_repeat.h"
#include "window/sdl/window_keys.h"

namespace zanli {
namespace {

using namespace std::chrono_literals;

// Each listed key must give exactly its button; the set drops repeats, so a size of 19 also means
// no two keys share a button.
TEST(WindowKeys, KeyTable) {
  const std::pair<SDL_Keycode, ButtonCode> expected[] = {
      {SDLK_UP, ButtonCode::Up},
      {SDLK_DOWN, ButtonCode::Down},
      {SDLK_LEFT, ButtonCode::Left},
      {SDLK_RIGHT, ButtonCode::Right},
      {SDLK_RETURN, ButtonCode::A},
      {SDLK_ESCAPE, ButtonCode::B},
      {SDLK_BACKSPACE, ButtonCode::Backspace},
      {SDLK_SPACE, ButtonCode::Space},
      {SDLK_x, ButtonCode::X},
      {SDLK_y, ButtonCode::Y},
      {SDLK_q, ButtonCode::L1},
      {SDLK_w, ButtonCode::R1},
      {SDLK_1, ButtonCode::L2},
      {SDLK_2, ButtonCode::R2},
      {SDLK_TAB, ButtonCode::Select},
      {SDLK_s, ButtonCode::Start},
      {SDLK_m, ButtonCode::Menu},
      {SDLK_EQUALS, ButtonCode::VolumeUp},
      {SDLK_MINUS, ButtonCode::VolumeDown},
  };
  std::set<ButtonCode> produced;
  for (const auto& [key, button] : expected) {
    // Streaming the key's SDL name labels a failing expectation with the key that broke it.
    EXPECT_EQ(button_for_key(key), button) << SDL_GetKeyName(key);
    produced.insert(button);
  }
  // Every button the console has is reachable from the keyboard.
  EXPECT_EQ(produced.size(), 19u);
  // Keys with no mapping give nullopt, including keypad Enter even though Return maps to A.
  for (const SDL_Keycode other : {SDLK_a, SDLK_z, SDLK_3, SDLK_KP_ENTER, SDLK_LCTRL, SDLK_F1}) {
    EXPECT_EQ(button_for_key(other), std::nullopt) << SDL_GetKeyName(other);
  }
}

TEST(WindowKeys, GamepadTableUsesTheConsoleLabels) {
  // The controller's east button gives A and south gives B, so SDL's A and B labels are swapped
  // against ButtonCode; L2 and R2 are absent here because the triggers are axes.
  const std::pair<SDL_GameControllerButton, ButtonCode> expected[] = {
      {SDL_CONTROLLER_BUTTON_B, ButtonCode::A},  // east
      {SDL_CONTROLLER_BUTTON_A, ButtonCode::B},  // south
      {SDL_CONTROLLER_BUTTON_X, ButtonCode::X},  // west
      {SDL_CONTROLLER_BUTTON_Y, ButtonCode::Y},  // north
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ButtonCode::L1},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, ButtonCode::R1},
      {SDL_CONTROLLER_BUTTON_BACK, ButtonCode::Select},
      {SDL_CONTROLLER_BUTTON_START, ButtonCode::Start},
      {SDL_CONTROLLER_BUTTON_GUIDE, ButtonCode::Menu},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, ButtonCode::Up},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ButtonCode::Down},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ButtonCode::Left},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ButtonCode::Right},
  };
  for (const auto& [control, button] : expected) {
    EXPECT_EQ(button_for_controller_button(control), button)
        << SDL_GameControllerGetStringForButton(control);
  }
  // Stick clicks, misc, paddle and touchpad buttons map to no console button.
  for (const SDL_GameControllerButton other :
       {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        SDL_CONTROLLER_BUTTON_MISC1, SDL_CONTROLLER_BUTTON_PADDLE1,
        SDL_CONTROLLER_BUTTON_TOUCHPAD}) {
    EXPECT_EQ(button_for_controller_button(other), std::nullopt)
        << SDL_GameControllerGetStringForButton(other);
  }
}

TEST(WindowKeys, TriggerSendsOncePerPullPastHalf) {
  // TriggerState keeps, per trigger, whether it is held past half, so one pull sends one button.
  TriggerState triggers;
  const int left = SDL_CONTROLLER_AXIS_TRIGGERLEFT;
  const int right = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  EXPECT_EQ(trigger_moved(triggers, left, 16383), std::nullopt);  // exactly half: not past it
  // 16384 is the first value that sends, so the axis must be above 16383.
  EXPECT_EQ(trigger_moved(triggers, left, 16384), ButtonCode::L2);
  EXPECT_EQ(trigger_moved(triggers, left, 32767), std::nullopt);  // still held
  // The right trigger is tracked apart from the left, so the held left trigger does not block it.
  EXPECT_EQ(trigger_moved(triggers, right, 32767), ButtonCode::R2);
  // Falling back below half clears the held flag, so the next pull past half sends L2 again.
  EXPECT_EQ(trigger_moved(triggers, left, 100), std::nullopt);  // released
  EXPECT_EQ(trigger_moved(triggers, left, 20000), ButtonCode::L2);
  // Sticks are not buttons.
  EXPECT_EQ(trigger_moved(triggers, SDL_CONTROLLER_AXIS_LEFTX, 32767), std::nullopt);
  EXPECT_EQ(trigger_moved(triggers, SDL_CONTROLLER_AXIS_RIGHTY, -32768), std::nullopt);
}

// A held key repeats first 250 ms after the press, then every 33 ms: 250, 283, 316, 349, 382.
TEST(KeyRepeat, HeldKeyRepeatsLikeTheConsole) {
  const KeyRepeat::Instant t0{};
  KeyRepeat repeat;
  // With no key held, no repeats are due however late it is.
  EXPECT_EQ(due_repeats(repeat, t0 + 10s), 0);  // nothing held

  key_pressed(repeat, 'x', ButtonCode::X, t0);
  EXPECT_EQ(due_repeats(repeat, t0 + 249ms), 0);
  EXPECT_EQ(due_repeats(repeat, t0 + 250ms), 1);
  // 282 ms is only 32 ms after the first repeat, one short of the next step.
  EXPECT_EQ(due_repeats(repeat, t0 + 282ms), 0);
  EXPECT_EQ(due_repeats(repeat, t0 + 283ms), 1);
  // The steps at 316 and 349 both fall in this call.
  EXPECT_EQ(due_repeats(repeat, t0 + 349ms), 2);  // a slow frame gets both repeats it spanned
  EXPECT_EQ(repeat.button, ButtonCode::X);

  // Releasing another key changes nothing; releasing the held one stops the repeat.
  key_released(repeat, 'y');
  // 382 is the next 33 ms step after 349.
  EXPECT_EQ(due_repeats(repeat, t0 + 382ms), 1);
  key_released(repeat, 'x');
  EXPECT_EQ(due_repeats(repeat, t0 + 2s), 0);
}

// A new press replaces the held key and restarts the 250 ms delay from its own press time.
TEST(KeyRepeat, LastPressedKeyRepeatsAndStallsDoNotFlood) {
  const KeyRepeat::Instant t0{};
  KeyRepeat repeat;
  key_pressed(repeat, 'x', ButtonCode::X, t0);
  key_pressed(repeat, 'y', ButtonCode::Y, t0 + 100ms);
  // Y was pressed at 100 ms, so its first repeat is at 350; X's 250 ms mark no longer counts.
  EXPECT_EQ(due_repeats(repeat, t0 + 300ms), 0);  // y's own delay
  EXPECT_EQ(due_repeats(repeat, t0 + 350ms), 1);
  EXPECT_EQ(repeat.button, ButtonCode::Y);

  // Five seconds without a frame: a short burst, then the normal pace again.
  EXPECT_EQ(due_repeats(repeat, t0 + 5350ms), KEY_REPEAT_BURST);
  EXPECT_EQ(due_repeats(repeat, t0 + 5360ms), 0);
  EXPECT_EQ(due_repeats(repeat, t0 + 5383ms), 1);

  // keys_released clears the repeat whatever key is held.
  keys_released(repeat);  // the window lost the keyboard
  EXPECT_EQ(due_repeats(repeat, t0 + 9s), 0);
}

}  // namespace
}  // namespace zanli
