/*
 * Maps SDL keys and gamepad buttons to console buttons by scanning the fixed tables in order. It
 * turns trigger axis motion into one L2 or R2 per pull, using the TriggerState kept for each
 * gamepad.
 */
#include "window/sdl/window_keys.h"

namespace zanli {

std::optional<ButtonCode> button_for_key(SDL_Keycode key) {
  for (const auto& [code, button] : KEY_BUTTONS) {
    if (code == key) return button;
  }
  return std::nullopt;
}

std::optional<ButtonCode> button_for_controller_button(int button) {
  for (const auto& [control, mapped] : CONTROLLER_BUTTONS) {
    if (control == button) return mapped;
  }
  return std::nullopt;
}

std::optional<ButtonCode> trigger_moved(TriggerState& triggers, int axis, Sint16 value) {
  bool* pulled = nullptr;
  ButtonCode button = ButtonCode::L2;
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) {
    pulled = &triggers.left_pulled;
  } else if (axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    pulled = &triggers.right_pulled;
    button = ButtonCode::R2;
  } else {
    return std::nullopt;
  }
  // A value of exactly 16383 counts as released. The state is saved whether or not a button is
  // sent, so letting go below half arms the next pull.
  const bool now_pulled = value > TRIGGER_PRESSED_ABOVE;
  const bool newly = now_pulled && !*pulled;
  *pulled = now_pulled;
  if (newly) return button;
  return std::nullopt;
}

}  // namespace zanli
