/*
 * Packs one input event into a zero-filled record of the requested size, with type, code and value
 * in host byte order in its last eight bytes.
 */
#include "support/input_record.h"

#include <cstring>

namespace zanli::test {

std::string input_record(std::uint16_t type, std::uint16_t code, std::int32_t value,
                         int record_size) {
  std::string record(static_cast<std::size_t>(record_size), '\0');
  // The default 24 puts the fields at offset 16 and a size of 16 puts them at 8; the zeroed time
  // stamp fills the bytes before them.
  const std::size_t at = static_cast<std::size_t>(record_size) - 8;  // after the time stamp
  std::memcpy(record.data() + at, &type, 2);
  std::memcpy(record.data() + at + 2, &code, 2);
  std::memcpy(record.data() + at + 4, &value, 4);
  return record;
}

}  // namespace zanli::test
