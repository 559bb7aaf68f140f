/*
 * Turns text such as "1280x720" into a ScreenSize. It splits the text at the first 'x' and reads
 * each side as one to five decimal digits. It returns no value for any other text, or for any size
 * outside SMALLEST_SCREEN..LARGEST_SCREEN.
 */
#include "framebuffer/screen_size.h"

namespace zanli {

namespace {

std::optional<std::uint32_t> parse_side(std::string_view digits) {
  // At most five digits keeps the value at 99999 or below, so the 32-bit sum in the loop cannot
  // overflow.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<ScreenSize> parse_screen_size(std::string_view text) {
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> width = parse_side(text.substr(0, cross));
  const std::optional<std::uint32_t> height = parse_side(text.substr(cross + 1));
  if (!width || !height) return std::nullopt;
  if (*width < SMALLEST_SCREEN.width || *width > LARGEST_SCREEN.width ||
      *height < SMALLEST_SCREEN.height || *height > LARGEST_SCREEN.height) {
    return std::nullopt;
  }
  return ScreenSize{*width, *height};
}

}  // namespace zanli
