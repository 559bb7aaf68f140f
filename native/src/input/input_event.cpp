/*
 * Turns raw kernel input records into logical buttons. decode_record pulls type, code and value
 * from one record. ButtonDecoder::handle maps key events through the chosen console's key table
 * and key(), and turns trigger and hat axes into buttons. A decoder keeps the last hat values and
 * the MENU state across calls, so it must see events in order.
 */
#include "input/input_event.h"

#include <cstring>

#include "device/consoles.h"

namespace zanli {

namespace {

constexpr std::uint16_t EV_KEY_TYPE = 1;
constexpr std::uint16_t EV_ABS_TYPE = 3;

constexpr std::uint16_t ABS_Z_CODE = 2;
constexpr std::uint16_t ABS_RZ_CODE = 5;
constexpr std::uint16_t ABS_HAT0X_CODE = 16;
constexpr std::uint16_t ABS_HAT0Y_CODE = 17;

// Analog triggers report 0..255; past the middle counts as pressed.
constexpr std::int32_t TRIGGER_THRESHOLD = 128;

// A hat axis sends only when its value changes, so holding the D-pad sends one button.
std::optional<ButtonCode> hat_edge(std::int32_t& last, std::int32_t value, ButtonCode negative,
                                   ButtonCode positive) {
  // A repeated value sends nothing. A return to 0 is stored without sending, so the next 1 or -1
  // sends again.
  if (value == last) return std::nullopt;
  last = value;
  if (value == 1) return positive;
  if (value == -1) return negative;
  return std::nullopt;
}

}  // namespace

InputEvent decode_record(std::string_view record, RecordLayout layout) {
  InputEvent event;
  // Type, code and value follow the time stamp at offsets 0, 2 and 4; memcpy reads them whatever
  // their alignment.
  const char* fields = record.data() + layout.type_offset;
  std::memcpy(&event.type, fields, sizeof event.type);
  std::memcpy(&event.code, fields + 2, sizeof event.code);
  std::memcpy(&event.value, fields + 4, sizeof event.value);
  return event;
}

std::optional<ButtonCode> button_for_key(std::uint16_t key_code) {
  for (const KeyMapping& mapping : chosen_device().keys) {
    if (mapping.key == key_code) return mapping.button;
  }
  return std::nullopt;
}

std::optional<ButtonCode> ButtonDecoder::key(std::optional<ButtonCode> button, std::int32_t value) {
  constexpr std::int32_t RELEASE = 0, PRESS = 1;
  // MENU press or autorepeat marks it held and sends nothing. MENU release sends only if no volume
  // key went down while it was held.
  if (menu_on_release_ && button == ButtonCode::Menu) {
    const bool send = value == RELEASE && menu_held_ && !menu_chord_;
    if (value == PRESS) menu_chord_ = false;
    menu_held_ = value != RELEASE;
    return send ? button : std::nullopt;
  }
  // The volume key itself is still sent below; only the later MENU release is held back.
  if (menu_held_ && value == PRESS &&
      (button == ButtonCode::VolumeUp || button == ButtonCode::VolumeDown)) {
    menu_chord_ = true;
  }
  // Press (1) and the kernel's autorepeat (2) send; release (0) does not.
  if (value != PRESS && value != 2) return std::nullopt;
  return button;
}

std::optional<ButtonCode> ButtonDecoder::handle(const InputEvent& event) {
  if (event.type == EV_KEY_TYPE) return key(button_for_key(event.code), event.value);
  if (event.type != EV_ABS_TYPE) return std::nullopt;
  switch (event.code) {
    case ABS_Z_CODE:
      // Any value above 128 sends L2 and 128 itself does not. No edge is kept, so each new value
      // past the middle sends again.
      if (event.value > TRIGGER_THRESHOLD) return ButtonCode::L2;
      return std::nullopt;
    case ABS_RZ_CODE:
      if (event.value > TRIGGER_THRESHOLD) return ButtonCode::R2;
      return std::nullopt;
    case ABS_HAT0X_CODE:
      return hat_edge(hat_x_, event.value, ButtonCode::Left, ButtonCode::Right);
    case ABS_HAT0Y_CODE:
      return hat_edge(hat_y_, event.value, ButtonCode::Up, ButtonCode::Down);
    default:
      return std::nullopt;
  }
}

}  // namespace zanli
