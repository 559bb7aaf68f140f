#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "device/button_code.h"

namespace zanli {

// The kernel's input event record: two machine words of time stamp, then type, code and value.
// Only the word size differs between the 64-bit (24 bytes) and 32-bit (16 bytes) consoles.
struct RecordLayout {
  std::size_t size;
  std::size_t type_offset;  // the time stamp before it is ignored

  static constexpr RecordLayout word64() { return {24, 16}; }
  static constexpr RecordLayout word32() { return {16, 8}; }
  static constexpr RecordLayout platform() { return sizeof(long) == 8 ? word64() : word32(); }
};

struct InputEvent {
  std::uint16_t type = 0;
  std::uint16_t code = 0;
  std::int32_t value = 0;
};

// Reads the event of one complete record (native byte order).
InputEvent decode_record(std::string_view record, RecordLayout layout);

// Turns events into buttons. Holds the last hat values so a held D-pad hat gives one button
// until it returns to the middle.
class ButtonDecoder {
 public:
  // menu_on_release: MENU is sent when it is let go, and not when a volume key was pressed while
  // it was held (the firmware's brightness chord).
  explicit ButtonDecoder(bool menu_on_release = false) : menu_on_release_(menu_on_release) {}

  std::optional<ButtonCode> handle(const InputEvent& event);

 private:
  std::optional<ButtonCode> key(std::optional<ButtonCode> button, std::int32_t value);

  std::int32_t hat_x_ = 0;
  std::int32_t hat_y_ = 0;
  bool menu_on_release_ = false;
  bool menu_held_ = false;
  bool menu_chord_ = false;  // a volume key went down while MENU was held
};

// The logical button of a key code on the chosen console, if it has one.
std::optional<ButtonCode> button_for_key(std::uint16_t key_code);

}  // namespace zanli
