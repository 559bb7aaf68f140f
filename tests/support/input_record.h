#pragma once

#include <cstdint>
#include <string>

namespace zanli::test {

// Key codes of the console's buttons (linux/input-event-codes.h).
inline constexpr std::uint16_t KEY_VOLUME_UP = 115;
inline constexpr std::uint16_t BUTTON_SELECT = 314;
inline constexpr std::uint16_t BUTTON_MENU = 316;

// One input event as a device delivers it to a program of the given word size: 24 bytes on a
// 64-bit machine, 16 on a 32-bit one (the time stamp first, then type, code and value).
std::string input_record(std::uint16_t type, std::uint16_t code, std::int32_t value,
                         int record_size = 24);
// A key press (type EV_KEY, value 1).
inline std::string key_press(std::uint16_t code, int record_size = 24) {
  return input_record(1, code, 1, record_size);
}

}  // namespace zanli::test
