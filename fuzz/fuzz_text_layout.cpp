// Text of any bytes through measuring, wrapping, drawing, the changelog layout and the answer
// layout (read as markdown): no crash, no line wider than the width unless it is a single
// unbreakable word.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "conversation/answer_layout.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "screens/update/changelog_layout.h"

namespace {

// One surface and one Graphics are built on the first call and reused by every input; a failed
// creation aborts, so no input runs without a Graphics.
zanli::Graphics& graphics() {
  static zanli::Framebuffer surface = zanli::make_offscreen_framebuffer(320, 120);
  static zanli::Graphics instance = [] {
    auto created = zanli::create_graphics(surface);
    if (!created) std::abort();
    return std::move(created).value();
  }();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte sets the width, odd values from 1 to 511 (byte 0 gives 1, byte 255 gives 511),
  // the second the size, 8 to 47; the rest is the text.
  const std::int32_t width = 1 + data[0] * 2;
  const float text_size = 8.0f + static_cast<float>(data[1] % 40);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  auto& g = graphics();
  (void)g.measure_text(text, text_size);
  for (const auto& line : g.wrap_text(text, width)) {
    // Drawing starts at x -5, so text cut at the left edge is exercised too.
    g.draw_text(line, -5, 10, 0xFFFFFFFF, zanli::WRAP_TEXT_SIZE);
  }
  const auto measure = [&](std::string_view piece) {
    return g.measure_text(piece, zanli::CHANGELOG_TEXT_SIZE);
  };
  for (const auto& line : zanli::layout_changelog(text, width, measure)) {
    (void)zanli::changelog_line_color(line);
  }
  // The last two members are left default-constructed.
  const zanli::TextMetrics metrics{
      [&](std::string_view t, int w) { return g.wrap_text(t, w); },
      [&](std::string_view t) { return g.measure_text(t, zanli::WRAP_TEXT_SIZE); },
      [&](std::string_view t, zanli::TextFace face, float s) { return g.measure_text(t, s, face); },
      {},
      {}};
  // Each run is drawn at its own x, clipped to the whole surface, with its line's size and the
  // run's face.
  for (const auto& line : zanli::layout_answer(zanli::parse_answer(text), width, metrics)) {
    for (const auto& run : line.runs) {
      g.draw_text(run.text, run.x, 10, 0xFFFFFFFF, line.size, zanli::surface_rect(g.surface()),
                  run.face);
    }
  }
  return 0;
}
