#pragma once

// Screen sizes the app lays itself out for, and the simulator's choice of one.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zanli {

struct ScreenSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// The smallest and largest frames the layout is made for.
inline constexpr ScreenSize SMALLEST_SCREEN{640, 480};
inline constexpr ScreenSize LARGEST_SCREEN{1920, 1080};

// Every size the gallery renders and the tests and benchmarks check: the two consoles' own
// screens first, then the panels of other handhelds.
inline constexpr std::array<ScreenSize, 6> SCREEN_SIZES{{
    {1280, 720},
    {1024, 768},
    {640, 480},
    {720, 480},
    {720, 720},
    {1920, 1080},
}};

// "WxH" in decimal digits within SMALLEST_SCREEN..LARGEST_SCREEN; anything else is none.
std::optional<ScreenSize> parse_screen_size(std::string_view text);

}  // namespace zanli
