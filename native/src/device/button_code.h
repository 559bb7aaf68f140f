#pragma once

#include <cstdint>

namespace zanli {

// Logical buttons as the screens and hint texts name them. The gaps (7, 14) are never produced.
enum class ButtonCode : std::uint8_t {
  Up = 0,
  Down = 1,
  Left = 2,
  Right = 3,
  A = 4,
  B = 5,
  X = 6,
  Y = 8,
  L1 = 9,
  R1 = 10,
  L2 = 11,
  R2 = 12,
  Select = 13,
  Start = 15,
  Menu = 16,
  VolumeUp = 17,
  VolumeDown = 18,
  Backspace = 19,
  Space = 20,
  // The power key. Only a firmware that leaves it to the app (MinUI, NextUI) gives it a meaning.
  Power = 21,
};

}  // namespace zanli
