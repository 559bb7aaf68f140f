/*
 * Times the repeat of the one held key. A press replaces any earlier key and schedules the first
 * repeat, and a release of that key or a loss of focus clears it. due_repeats is polled each frame
 * to count the due repeats and move the schedule on.
 */
#include "window/key_repeat.h"

namespace zanli {

void key_pressed(KeyRepeat& repeat, int key, ButtonCode button, KeyRepeat::Instant now) {
  repeat.key = key;
  repeat.button = button;
  repeat.next_repeat = now + KEY_REPEAT_DELAY;
}

void key_released(KeyRepeat& repeat, int key) {
  if (repeat.key == key) repeat.key.reset();
}

void keys_released(KeyRepeat& repeat) {
  repeat.key.reset();
}

int due_repeats(KeyRepeat& repeat, KeyRepeat::Instant now) {
  if (!repeat.key) return 0;
  int due = 0;
  // Caps the count at four: when the first repeat is 120 ms late, the loop counts 4 and the next
  // repeat falls 12 ms ahead.
  while (repeat.next_repeat <= now && due < KEY_REPEAT_BURST) {
    repeat.next_repeat += KEY_REPEAT_PERIOD;
    ++due;
  }
  // Repeats a stall left behind are dropped rather than delivered late.
  if (repeat.next_repeat <= now) repeat.next_repeat = now + KEY_REPEAT_PERIOD;
  return due;
}

}  // namespace zanli
