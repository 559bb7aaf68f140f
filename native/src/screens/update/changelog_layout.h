#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pixels/color.h"

namespace zanli {

inline constexpr float CHANGELOG_TEXT_SIZE = 14.0f;
inline constexpr std::size_t CHANGELOG_MAX_LINES = 7;
inline constexpr Color CHANGELOG_BULLET_COLOR = 0xFFF1F5F9;
inline constexpr Color CHANGELOG_TEXT_COLOR = 0xFFCBD5E1;

// The pen advance of a text at the changelog size (Graphics::measure_text in the app).
using MeasureText = std::function<std::int32_t(std::string_view)>;

// The release notes as drawn lines: each line of the text is trimmed; an empty one stays an
// empty line, others are filled greedily word by word up to max_width, and a word wider than
// max_width on its own is broken between characters. All lines are returned; the screen shows
// the first CHANGELOG_MAX_LINES.
std::vector<std::string> layout_changelog(std::string_view changelog, std::int32_t max_width,
                                          const MeasureText& measure);

// Lines that start a bullet ("•", "*" or "-") are drawn brighter than their continuation.
Color changelog_line_color(std::string_view line);

}  // namespace zanli
