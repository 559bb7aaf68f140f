#include "graphics/primitives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <map>
#include <utility>
#include <vector>

// Sections: clipping helpers; rectangles; discs and rings; glow; sparkle; pictograms.

namespace zanli {

namespace {

// Geometry is widened to 64 bits so that far off-screen coordinates cannot overflow.
using Wide = std::int64_t;

struct Span {
  Wide begin;  // first column or row
  Wide end;    // one past the last
  bool empty() const { return begin >= end; }
};

// The part of [begin, end) inside the canvas' columns or rows.
Span columns_in(const Canvas& c, Wide begin, Wide end) {
  return {std::max<Wide>(begin, c.clip.x), std::min<Wide>(end, Wide{c.clip.x} + c.clip.w)};
}

Span rows_in(const Canvas& c, Wide begin, Wide end) {
  return {std::max<Wide>(begin, c.clip.y), std::min<Wide>(end, Wide{c.clip.y} + c.clip.h)};
}

Color* row_of(const Canvas& c, Wide y) {
  return c.fb->pixels.data() + static_cast<std::size_t>(y) * c.fb->width;
}

// Stores `color` in [first, first + count). Long runs go through wmemset: the C library's
// version stores whole cache lines without reading them in first (string instructions on x86),
// which makes filling a screen about twice as fast as a plain store loop.
static_assert(sizeof(wchar_t) == sizeof(Color), "wmemset stores 32-bit pixels");
constexpr std::size_t SHORT_RUN = 32;

void store_run(Color* first, std::size_t count, Color color) {
  if (count < SHORT_RUN) {
    std::fill(first, first + count, color);
    return;
  }
  std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(color), count);
}

void store_clipped(const Canvas& c, Wide x, Wide y, Color color) {
  if (x < c.clip.x || y < c.clip.y || x >= Wide{c.clip.x} + c.clip.w ||
      y >= Wide{c.clip.y} + c.clip.h) {
    return;
  }
  row_of(c, y)[x] = color;
}

void fill_rect_wide(const Canvas& c, Wide x, Wide y, Wide w, Wide h, Color color) {
  if (w <= 0 || h <= 0) return;
  const Span cols = columns_in(c, x, x + w);
  const Span rows = rows_in(c, y, y + h);
  if (cols.empty() || rows.empty()) return;
  // Surface start and stride held in locals: the stores below could otherwise alias them and
  // force a reload on every row.
  Color* const pixels = c.fb->pixels.data();
  const auto stride = static_cast<std::size_t>(c.fb->width);
  const auto width = static_cast<std::size_t>(cols.end - cols.begin);
  if (width == stride) {  // whole rows lie end to end: one run
    store_run(pixels + static_cast<std::size_t>(rows.begin) * stride,
              width * static_cast<std::size_t>(rows.end - rows.begin), color);
    return;
  }
  for (Wide py = rows.begin; py < rows.end; ++py) {
    store_run(pixels + static_cast<std::size_t>(py) * stride + cols.begin, width, color);
  }
}

// Largest d >= 0 with d * d <= n (n >= 0).
Wide isqrt(Wide n) {
  auto d = static_cast<Wide>(std::sqrt(static_cast<double>(n)));
  while (d * d > n) --d;
  while ((d + 1) * (d + 1) <= n) ++d;
  return d;
}

// Alpha rule of discs and rings: 0 and 255 are opaque, anything between blends.
void write_alpha_rule(Color& dst, Color color) {
  const std::uint32_t a = color >> 24;
  if (a == 0 || a == 255) {
    dst = color | 0xFF000000u;
  } else {
    dst = blend_color(dst, color, a);
  }
}

}  // namespace

// ---- Rectangles ----

void fill_rect(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
               Color color) {
  fill_rect_wide(canvas, x, y, w, h, color);
}

void fill_rounded_rect(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::int32_t radius, Color color) {
  const Wide r = std::min<Wide>({radius, w / 2, h / 2});
  if (r <= 0) {
    fill_rect_wide(canvas, x, y, w, h, color);
    return;
  }
  if (w >= 2 * r + 2 && h >= 2 * r + 2) {
    // Each row is one run: full width between the corners; in the r rows above and below them
    // the core widened by the corner's reach on each side (the same pixels as the bands and
    // corners below, which small boxes still take).
    const Span rows = rows_in(canvas, y, Wide{y} + h);
    for (Wide py = rows.begin; py < rows.end; ++py) {
      Wide dy = 0;
      if (py < Wide{y} + r) dy = Wide{y} + r - py;
      if (py > Wide{y} + h - r - 1) dy = py - (Wide{y} + h - r - 1);
      Wide begin = x;
      Wide end = Wide{x} + w;
      if (dy > 0) {
        const Wide reach = isqrt(r * r - dy * dy);
        begin = Wide{x} + r - reach;
        end = Wide{x} + w - r + reach;
      }
      const Span cols = columns_in(canvas, begin, end);
      if (!cols.empty()) {
        store_run(row_of(canvas, py) + cols.begin, static_cast<std::size_t>(cols.end - cols.begin),
                  color);
      }
    }
    return;
  }
  fill_rect_wide(canvas, Wide{x} + r, y, Wide{w} - 2 * r, h, color);
  fill_rect_wide(canvas, x, Wide{y} + r, r, Wide{h} - 2 * r, color);
  fill_rect_wide(canvas, Wide{x} + w - r, Wide{y} + r, r, Wide{h} - 2 * r, color);
  fill_rounded_rect_corners(canvas, x, y, w, h, radius, color);
}

void fill_rounded_rect_corners(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                               std::int32_t h, std::int32_t radius, Color color) {
  const Wide r = std::min<Wide>({radius, w / 2, h / 2});
  if (r <= 0) return;
  // Nothing to do when the clip holds no corner row.
  if (rows_in(canvas, y, Wide{y} + r + 1).empty() &&
      rows_in(canvas, Wide{y} + h - r - 1, Wide{y} + h).empty()) {
    return;
  }
  // For each dy the covered dx form the run 0..reach, so each corner row is one run.
  const Wide left = Wide{x} + r;
  const Wide right = Wide{x} + w - r - 1;
  const Wide top = Wide{y} + r;
  const Wide bottom = Wide{y} + h - r - 1;
  for (Wide dy = 0; dy <= r; ++dy) {
    const Wide reach = isqrt(r * r - dy * dy);
    fill_rect_wide(canvas, left - reach, top - dy, reach + 1, 1, color);
    fill_rect_wide(canvas, right, top - dy, reach + 1, 1, color);
    fill_rect_wide(canvas, left - reach, bottom + dy, reach + 1, 1, color);
    fill_rect_wide(canvas, right, bottom + dy, reach + 1, 1, color);
  }
}

RoundedRectCore rounded_rect_core(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                  std::int32_t radius) {
  // The same radius and bands as fill_rounded_rect above.
  const Wide r = std::max<Wide>(0, std::min<Wide>({radius, w / 2, h / 2}));
  // A band starting past the 32-bit range starts past every surface too: it is held there.
  const auto inset = [r](std::int32_t edge) {
    return static_cast<std::int32_t>(std::min<Wide>(Wide{edge} + r, INT32_MAX));
  };
  return {{x, inset(y), w, static_cast<std::int32_t>(h - 2 * r)},
          {inset(x), y, static_cast<std::int32_t>(w - 2 * r), h}};
}

void paint_rows(Canvas canvas, std::int64_t first_row, std::int64_t end_row, Color background,
                const std::vector<PaintBox>& boxes) {
  struct Run {
    Wide begin, end;
    Color color;
  };
  std::vector<Run> runs;
  const Span rows = rows_in(canvas, first_row, end_row);
  for (Wide y = rows.begin; y < rows.end; ++y) {
    runs.clear();
    for (const PaintBox& paint : boxes) {
      const Rect& b = paint.box;
      if (y < b.y || y >= Wide{b.y} + b.h || b.w <= 0) continue;
      const Span cols = columns_in(canvas, b.x, Wide{b.x} + b.w);
      if (!cols.empty()) runs.push_back({cols.begin, cols.end, paint.color});
    }
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.begin < b.begin; });
    Color* row = row_of(canvas, y);
    Wide x = canvas.clip.x;
    for (const Run& run : runs) {
      if (run.begin > x) store_run(row + x, static_cast<std::size_t>(run.begin - x), background);
      if (run.end > x) {
        const Wide from = std::max(x, run.begin);
        store_run(row + from, static_cast<std::size_t>(run.end - from), run.color);
      }
      x = std::max(x, run.end);
    }
    const Wide end = Wide{canvas.clip.x} + canvas.clip.w;
    if (x < end) store_run(row + x, static_cast<std::size_t>(end - x), background);
  }
}

void draw_rounded_rect(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::int32_t radius, std::int32_t thickness, Color color) {
  const Wide left = Wide{x} + radius;
  const Wide right = Wide{x} + w - radius - 1;
  const Wide top = Wide{y} + radius;
  const Wide bottom = Wide{y} + h - radius - 1;
  for (Wide i = 0; i < thickness; ++i) {
    if (w - 2 * i <= 0 || h - 2 * i <= 0) continue;
    const Wide line_w = Wide{w} - 2 * Wide{radius};
    const Wide line_h = Wide{h} - 2 * Wide{radius};
    fill_rect_wide(canvas, left, Wide{y} + i, line_w, 1, color);
    fill_rect_wide(canvas, left, Wide{y} + h - i - 1, line_w, 1, color);
    fill_rect_wide(canvas, Wide{x} + i, top, 1, line_h, color);
    fill_rect_wide(canvas, Wide{x} + w - i - 1, top, 1, line_h, color);
    const Wide c = Wide{radius} - i;
    // Nothing of the arcs when the clip holds none of their rows.
    if (rows_in(canvas, top - c, top + 1).empty() &&
        rows_in(canvas, bottom, bottom + c + 1).empty()) {
      continue;
    }
    for (Wide dy = 0; dy <= c; ++dy) {
      // The dx with (c - 1)^2 <= dx^2 + dy^2 <= c^2: from the first outside the inner circle to
      // the last inside the outer one.
      const Wide inner = (c - 1) * (c - 1) - dy * dy;
      Wide first = 0;
      if (inner > 0) {
        first = isqrt(inner);
        if (first * first < inner) ++first;
      }
      const Wide last = isqrt(c * c - dy * dy);
      for (Wide dx = first; dx <= last; ++dx) {
        store_clipped(canvas, left - dx, top - dy, color);
        store_clipped(canvas, right + dx, top - dy, color);
        store_clipped(canvas, left - dx, bottom + dy, color);
        store_clipped(canvas, right + dx, bottom + dy, color);
      }
    }
  }
}

// ---- Discs and rings ----

void fill_circle(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, Color color) {
  if (r < 0) return;
  const Wide rr = Wide{r} * r;
  // Alpha 0 and 255 store the opaque colour (see write_alpha_rule): whole runs at once.
  const bool opaque = color >> 24 == 0 || color >> 24 == 255;
  const Color stored = color | 0xFF000000u;
  const Span rows = rows_in(canvas, Wide{cy} - r, Wide{cy} + r + 1);
  for (Wide py = rows.begin; py < rows.end; ++py) {
    const Wide dy = py - cy;
    const Wide reach = isqrt(rr - dy * dy);
    const Span cols = columns_in(canvas, Wide{cx} - reach, Wide{cx} + reach + 1);
    if (cols.empty()) continue;
    Color* row = row_of(canvas, py);
    if (opaque) {
      store_run(row + cols.begin, static_cast<std::size_t>(cols.end - cols.begin), stored);
      continue;
    }
    for (Wide px = cols.begin; px < cols.end; ++px) write_alpha_rule(row[px], color);
  }
}

void draw_ring(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t r,
               std::int32_t thickness, Color color) {
  if (r < 0) return;
  const Wide outer = Wide{r} * r;
  const Wide inner = (Wide{r} - thickness) * (Wide{r} - thickness);
  const Span rows = rows_in(canvas, Wide{cy} - r, Wide{cy} + r + 1);
  const auto write = [&](Color* row, Wide begin, Wide end) {
    const Span cols = columns_in(canvas, begin, end);
    for (Wide px = cols.begin; px < cols.end; ++px) write_alpha_rule(row[px], color);
  };
  // Row by row, the pixels with inner <= dx * dx + dy * dy <= outer are one run or two.
  for (Wide py = rows.begin; py < rows.end; ++py) {
    const Wide dy2 = (py - cy) * (py - cy);
    if (dy2 > outer) continue;
    const Wide reach = isqrt(outer - dy2);  // largest |dx| inside the outer circle
    // Smallest |dx| outside the inner circle.
    Wide gap = 0;
    if (inner > dy2) {
      gap = isqrt(inner - dy2);
      if (gap * gap < inner - dy2) ++gap;
    }
    if (gap > reach) continue;
    Color* row = row_of(canvas, py);
    if (gap == 0) {
      write(row, Wide{cx} - reach, Wide{cx} + reach + 1);
    } else {
      write(row, Wide{cx} - reach, Wide{cx} - gap + 1);
      write(row, Wide{cx} + gap, Wide{cx} + reach + 1);
    }
  }
}

// ---- Glow ----

namespace {

// Weights of one glow size, indexed by the offset from the centre: the per-pixel square root
// and divide happen once per size instead of once per pixel per frame.
struct GlowTable {
  Wide rx = 0;
  Wide ry = 0;
  // For each |dy| in 0..ry, 2 * rx + 1 weights for dx = -rx..rx, and the non-zero run.
  std::vector<std::uint8_t> weights;
  std::vector<std::pair<Wide, Wide>> runs;  // [first, last + 1) as dx + rx; empty when equal
  // The same rows already blended over plain background colours: the welcome screen draws its
  // glow over the freshly cleared background, and the dock's glow lies partly on the screen and
  // partly on the dock, so most rows copy one of these instead of blending.
  struct Lit {
    Color background = 0;
    std::vector<Color> rows;
  };
  std::vector<Lit> lit;      // at most GLOW_LIT_BACKGROUNDS, replaced in turn
  std::size_t lit_next = 0;  // the one replaced next
};

constexpr std::size_t GLOW_LIT_BACKGROUNDS = 4;

std::uint8_t glow_weight(Wide dx, Wide dy, Wide rx, Wide ry) {
  const float nx = static_cast<float>(dx) / static_cast<float>(rx);
  const float ny = static_cast<float>(dy) / static_cast<float>(ry);
  const float s = nx * nx + ny * ny;
  if (!(s < 1.0f)) return 0;
  const float k = 1.0f - std::sqrt(s);
  return static_cast<std::uint8_t>(std::floor(k * k * static_cast<float>(GLOW_MAX_WEIGHT)));
}

GlowTable make_glow_table(Wide rx, Wide ry) {
  GlowTable t;
  t.rx = rx;
  t.ry = ry;
  const Wide row_len = 2 * rx + 1;
  t.weights.resize(static_cast<std::size_t>(row_len * (ry + 1)));
  t.runs.resize(static_cast<std::size_t>(ry + 1));
  for (Wide dy = 0; dy <= ry; ++dy) {
    std::uint8_t* row = t.weights.data() + dy * row_len;
    Wide first = row_len;
    Wide last = -1;
    for (Wide i = 0; i < row_len; ++i) {
      row[i] = glow_weight(i - rx, dy, rx, ry);
      if (row[i] != 0) {
        first = std::min(first, i);
        last = i;
      }
    }
    t.runs[static_cast<std::size_t>(dy)] =
        last < 0 ? std::pair<Wide, Wide>{0, 0} : std::pair<Wide, Wide>{first, last + 1};
  }
  return t;
}

GlowTable& glow_table(Wide rx, Wide ry) {
  // Only a couple of sizes are drawn (the welcome glow, the dock's), so they are kept for good.
  thread_local std::map<std::pair<Wide, Wide>, GlowTable> tables;
  auto it = tables.find({rx, ry});
  if (it == tables.end()) it = tables.emplace(std::pair{rx, ry}, make_glow_table(rx, ry)).first;
  return it->second;
}

}  // namespace

namespace {

// Four pixels at a time: blend_color's 16-bit lanes as generic vectors (SSE2 on x86-64, NEON on
// ARM, plain code where neither exists), with each pixel's weight in both lanes of its word.
using U8x4 = std::uint8_t __attribute__((vector_size(4)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using I32x4 = std::int32_t __attribute__((vector_size(16)));

}  // namespace

void blend_weighted_run(Color* row, const std::uint8_t* weights, std::size_t count, Color color) {
  const U32x4 rb_src = U32x4{} + (color & 0x00FF00FFu);
  const U32x4 ag_src = U32x4{} + ((color >> 8) & 0x00FF00FFu);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    U8x4 w8;
    std::memcpy(&w8, weights + i, sizeof w8);
    const U32x4 w32 = __builtin_convertvector(w8, U32x4);
    const U16x8 w = reinterpret_cast<U16x8>(w32 | (w32 << 16));
    const U16x8 inv = 255 - w;
    U32x4 dst;
    std::memcpy(&dst, row + i, sizeof dst);
    U16x8 rb =
        reinterpret_cast<U16x8>(rb_src) * w + reinterpret_cast<U16x8>(dst & 0x00FF00FFu) * inv;
    U16x8 ag = reinterpret_cast<U16x8>(ag_src) * w +
               reinterpret_cast<U16x8>((dst >> 8) & 0x00FF00FFu) * inv;
    rb /= 255;
    ag /= 255;
    const U32x4 blended =
        0xFF000000u | reinterpret_cast<U32x4>(rb) | (reinterpret_cast<U32x4>(ag) << 8);
    const U32x4 lit = reinterpret_cast<U32x4>(reinterpret_cast<I32x4>(w32) != 0);
    const U32x4 out = (blended & lit) | (dst & ~lit);
    std::memcpy(row + i, &out, sizeof out);
  }
  for (; i < count; ++i) {
    if (weights[i] != 0) row[i] = blend_color(row[i], color, weights[i]);
  }
}

namespace {

bool all_equal(const Color* row, std::size_t count, Color value) {
  Color differ = 0;
  for (std::size_t i = 0; i < count; ++i) differ |= row[i] ^ value;
  return differ == 0;
}

const std::vector<Color>& lit_rows(GlowTable& t, Color background) {
  for (const GlowTable::Lit& lit : t.lit) {
    if (lit.background == background) return lit.rows;
  }
  if (t.lit.size() < GLOW_LIT_BACKGROUNDS) t.lit.emplace_back();
  GlowTable::Lit& lit = t.lit[t.lit_next % t.lit.size()];
  t.lit_next = (t.lit_next + 1) % GLOW_LIT_BACKGROUNDS;
  lit.background = background;
  lit.rows.assign(t.weights.size(), background);
  for (std::size_t i = 0; i < t.weights.size(); ++i) {
    if (t.weights[i] != 0) lit.rows[i] = blend_color(background, GLOW_COLOR, t.weights[i]);
  }
  return lit.rows;
}

}  // namespace

void draw_glow(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry) {
  if (rx <= 0 || ry <= 0) return;  // a zero radius divides by zero: nothing to light
  GlowTable& t = glow_table(rx, ry);
  const Wide row_len = 2 * t.rx + 1;
  const Span rows = rows_in(canvas, Wide{cy} - ry, Wide{cy} + ry + 1);
  for (Wide py = rows.begin; py < rows.end; ++py) {
    const Wide ady = py > cy ? py - cy : cy - py;
    const auto [run_begin, run_end] = t.runs[static_cast<std::size_t>(ady)];
    // Columns of the non-zero run, clipped to the surface.
    const Span cols = columns_in(canvas, Wide{cx} - t.rx + run_begin, Wide{cx} - t.rx + run_end);
    if (cols.empty()) continue;
    Color* target = row_of(canvas, py) + cols.begin;
    const auto count = static_cast<std::size_t>(cols.end - cols.begin);
    // Column px takes entry px - (cx - rx) of its table row.
    const auto entry = static_cast<std::size_t>(ady * row_len + (cols.begin - cx + t.rx));
    if (all_equal(target, count, target[0])) {
      std::memcpy(target, lit_rows(t, target[0]).data() + entry, count * sizeof(Color));
    } else {
      blend_weighted_run(target, t.weights.data() + entry, count, GLOW_COLOR);
    }
  }
}

// ---- Sparkle ----

void draw_sparkle(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t r) {
  if (r <= 0) return;
  // The test is sqrt(|dy| / r) + sqrt(|dx| / r) <= 1.04: both terms take only r + 1 values.
  thread_local std::vector<float> roots;
  roots.resize(static_cast<std::size_t>(r) + 1);
  for (std::int32_t d = 0; d <= r; ++d) {
    roots[static_cast<std::size_t>(d)] = std::sqrt(static_cast<float>(d) / static_cast<float>(r));
  }
  const Span rows = rows_in(canvas, Wide{cy} - r, Wide{cy} + r + 1);
  const Span cols = columns_in(canvas, Wide{cx} - r, Wide{cx} + r + 1);
  for (Wide py = rows.begin; py < rows.end; ++py) {
    const Wide dy = py - cy;
    const float ry = roots[static_cast<std::size_t>(dy < 0 ? -dy : dy)];
    const Color left = dy < 0 ? SPARKLE_UPPER_LEFT : SPARKLE_LOWER_LEFT;
    const Color right = dy < 0 ? SPARKLE_UPPER_RIGHT : SPARKLE_LOWER_RIGHT;
    Color* row = row_of(canvas, py);
    for (Wide px = cols.begin; px < cols.end; ++px) {
      const Wide dx = px - cx;
      if (ry + roots[static_cast<std::size_t>(dx < 0 ? -dx : dx)] <= 1.04f) {
        row[px] = dx < 0 ? left : right;
      }
    }
  }
}

// ---- Pictograms ----

void draw_mic_icon(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t size,
                   Color color) {
  const std::int32_t s = size;
  fill_rounded_rect(canvas, cx - s / 4, cy - s / 2, s / 2, 3 * s / 5, s / 4, color);
  draw_rounded_rect(canvas, cx - (s / 2 + 6) / 2, cy - 3, s / 2 + 6, 2 * s / 5, s / 4 + 3, 2,
                    color);
  fill_rect(canvas, cx - 1, cy - 3 + 2 * s / 5, 2, s / 5, color);
  fill_rect(canvas, cx - s / 4 - 2, cy - 3 + 2 * s / 5 + s / 5, s / 2 + 4, 2, color);
}

void draw_finder_mark(Canvas canvas, std::int32_t x, std::int32_t y, Color color) {
  fill_rect(canvas, x, y, 7, 2, color);
  fill_rect(canvas, x, y + 5, 7, 2, color);
  fill_rect(canvas, x, y, 2, 7, color);
  fill_rect(canvas, x + 5, y, 2, 7, color);
}

}  // namespace zanli
