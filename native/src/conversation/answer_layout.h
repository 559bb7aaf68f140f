#pragma once

// An answer's markdown laid out as styled lines for its bubble: every run of text placed, every
// line's height known, so drawing only paints what is here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/text.h"
#include "markdown/answer_blocks.h"

namespace zanli {

// Sizes and pitches of formatted answers, in layout units.
inline constexpr float ANSWER_TEXT_SIZE = 20.0f;
inline constexpr int ANSWER_LINE_PITCH = 30;
inline constexpr float CODE_TEXT_SIZE = 17.0f;
inline constexpr int CODE_LINE_PITCH = 24;
inline constexpr int CODE_PAD = 8;       // code text from the edge of its tint
inline constexpr int QUOTE_INDENT = 18;  // per block quote

// The text operations laying out needs, in layout units.
struct TextMetrics {
  // Plain text at the bubble size, as Graphics::wrap_text and measure_text do it.
  std::function<std::vector<std::string>(std::string_view text, int max_width)> wrap;
  std::function<int(std::string_view text)> measure;
  // Any face at any size (in units), in pixels: lines are filled in pixels, as wrap does, so
  // that plain text breaks where wrap breaks it on a scaled screen too.
  std::function<int(std::string_view text, TextFace face, float size)> measure_pixels;
  // Units to pixels and back (both rounded down); the same number when left empty.
  std::function<int(int units)> to_pixels;
  std::function<int(int pixels)> to_units;
};

enum class RunTone : std::uint8_t {
  Text,
  Link,
  Code,  // inline code and formulas: drawn on the code tint
};

struct StyledRun {
  std::string text;
  int x = 0;  // from the text's left edge in the bubble, in units
  int width = 0;
  TextFace face = TextFace::Plain;
  RunTone tone = RunTone::Text;
  bool operator==(const StyledRun&) const = default;
};

struct StyledLine {
  std::vector<StyledRun> runs;
  float size = ANSWER_TEXT_SIZE;
  int height = ANSWER_LINE_PITCH;
  int quote_depth = 0;  // bars drawn left of the text, one per quote
  // A code block's tint across this line; tint_w == 0 when there is none.
  int tint_x = 0;
  int tint_w = 0;
  bool rule = false;  // a horizontal rule from rule_x to the bubble's right edge
  int rule_x = 0;
  int right = 0;  // the furthest extent of anything on the line
  bool operator==(const StyledLine&) const = default;
};

// Blocks laid out within `width` units.
std::vector<StyledLine> layout_answer(const std::vector<AnswerBlock>& blocks, int width,
                                      const TextMetrics& metrics);
// Text drawn as it is (the app's own notes), one plain run per wrapped line.
std::vector<StyledLine> plain_lines(std::string_view text, int width, const TextMetrics& metrics);

}  // namespace zanli
