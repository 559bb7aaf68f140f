#pragma once

#include <chrono>
#include <optional>

#include "device/button_code.h"

namespace zanli {

// Repeat of a held PC key, timed like the console's keys: the kernel repeats the last key
// pressed, first after 250 ms and then every 33 ms, until it is released. The desktop's own
// repeat setting is ignored so a held key behaves the same on every machine.
inline constexpr std::chrono::milliseconds KEY_REPEAT_DELAY{250};
inline constexpr std::chrono::milliseconds KEY_REPEAT_PERIOD{33};
// After a stall (a dragged window, a slow frame) at most this many repeats catch up at once.
inline constexpr int KEY_REPEAT_BURST = 4;

struct KeyRepeat {
  using Instant = std::chrono::steady_clock::time_point;
  std::optional<int> key;  // the held key (the window's key code), none when nothing repeats
  ButtonCode button = ButtonCode::Up;
  Instant next_repeat{};
};

// A mapped key went down: it becomes the repeating key, replacing any other.
void key_pressed(KeyRepeat& repeat, int key, ButtonCode button, KeyRepeat::Instant now);
// A key went up: repeat stops when it was the repeating key.
void key_released(KeyRepeat& repeat, int key);
// The window lost the keyboard: no key is held any more.
void keys_released(KeyRepeat& repeat);
// How many repeats of repeat.button are due by now; advances the schedule past them.
int due_repeats(KeyRepeat& repeat, KeyRepeat::Instant now);

}  // namespace zanli
