/*
 * Caches a costly drawing as per-row pixel spans. build paints it once on an offscreen framebuffer
 * cleared to the background, then keeps each row's changed stretch. draw rebuilds whenever size,
 * layout scale, background or look differ from what was cached, then copies the spans into the
 * surface. If no Graphics can be made for the scratch buffer, draw calls paint directly each
 * frame.
 */
#include "conversation/glow_layer.h"

#include <algorithm>

#include "graphics/text.h"

namespace zanli {

void GlowLayer::build(const Framebuffer& fb, const LayoutScale& scale,
                      std::vector<DrawnText>* text_log, Color background,
                      const std::function<void(Graphics&)>& paint) {
  // Cleared before the attempt, so a failed build leaves no stale spans behind.
  runs_.clear();
  Framebuffer scratch = make_offscreen_framebuffer(fb.width, fb.height);
  clear(scratch, background);
  Result<Graphics> graphics = create_graphics(scratch);
  // built_ stays false here, which is what sends draw to its direct-paint fallback.
  if (!graphics) return;  // not built: draw() paints on the surface itself
  graphics->set_layout_scale(scale);
  graphics->set_text_log(text_log);
  paint(*graphics);
  built_ = true;
  // Keep, per row, the span from the first to the last pixel the picture changed.
  for (std::uint32_t y = 0; y < scratch.height; ++y) {
    const Color* row = scratch.pixels.data() + std::size_t{y} * scratch.width;
    const Color* end = row + scratch.width;
    const Color* first = std::find_if(row, end, [&](Color c) { return c != background; });
    if (first == end) continue;
    // Scanning back stops at first at the latest, because first is known not to match the
    // background.
    const Color* last = end;
    while (*(last - 1) == background) --last;
    runs_.push_back(
        {static_cast<int>(y), static_cast<int>(first - row), std::vector<Color>(first, last)});
  }
}

void GlowLayer::draw(Graphics& graphics, Color background, const CentreLook& look,
                     const std::function<void(Graphics&)>& paint) {
  Framebuffer& fb = graphics.surface();
  // The stored values act as the cache key; any mismatch forces a rebuild with the new values.
  if (!built_ || width_ != fb.width || height_ != fb.height || scale_ != graphics.layout_scale() ||
      background_ != background || look_ != look) {
    built_ = false;
    width_ = fb.width;
    height_ = fb.height;
    scale_ = graphics.layout_scale();
    background_ = background;
    look_ = look;
    build(fb, scale_, graphics.text_log(), background, paint);
  }
  if (!built_) {
    paint(graphics);
    return;
  }
  // Only the changed spans are written; everything else must already be the background on the
  // target surface.
  for (const Run& run : runs_) {
    std::copy(
        run.pixels.begin(), run.pixels.end(),
        fb.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t(run.y) * fb.width) + run.x);
  }
}

}  // namespace zanli
