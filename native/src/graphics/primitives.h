#pragma once

// Integer-geometry shapes drawn straight into the back buffer. Every primitive clips itself to
// its canvas (the surface, or a rectangle of it); there is no anti-aliasing and no clip stack.
//
// Two ways of writing a colour:
//   store      - the word is written unchanged, alpha byte included (rectangles, rounded
//                rectangles, pictograms): a low alpha byte does not make them translucent.
//   alpha rule - alpha 0 or 255 writes the colour opaque; 1..254 blends with that weight
//                (discs and rings).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/theme.h"

namespace zanli {

void fill_rect(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
               Color color);
void fill_rounded_rect(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::int32_t radius, Color color);

// The parts of a rounded rectangle fill_rounded_rect certainly stores (its box less the four
// corner squares): a band of full rows and a band of full columns, either possibly empty.
struct RoundedRectCore {
  Rect rows;     // every column, the rows between the corners
  Rect columns;  // every row, the columns between the corners
};
RoundedRectCore rounded_rect_core(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                  std::int32_t radius);
// What fill_rounded_rect stores outside its core: the rounded runs of the four corners. With the
// core stored by the caller, this completes the same pixels.
void fill_rounded_rect_corners(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                               std::int32_t h, std::int32_t radius, Color color);

// Stores the background and the boxes' colours in rows [first_row, end_row) of the canvas, so
// that each row is written once from left to right, like a clear, instead of in scattered pieces.
// Boxes that overlap must share a colour.
struct PaintBox {
  Rect box;
  Color color;
};
void paint_rows(Canvas canvas, std::int64_t first_row, std::int64_t end_row, Color background,
                const std::vector<PaintBox>& boxes);
// The radius is not limited to half the box: the microphone holder relies on the arcs overlapping.
void draw_rounded_rect(Canvas canvas, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::int32_t radius, std::int32_t thickness, Color color);
void fill_circle(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t r, Color color);
void draw_ring(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t r,
               std::int32_t thickness, Color color);

// Soft blue light behind the welcome screen (dark theme only); at most weight 70 at the centre.
inline constexpr Color GLOW_COLOR = 0x28508C;
inline constexpr std::uint32_t GLOW_MAX_WEIGHT = 70;
void draw_glow(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry);

// row[i] = blend_color(row[i], color, weights[i]) wherever weights[i] != 0; weight-0 pixels keep
// their word, alpha byte included. Blends four pixels at a time.
void blend_weighted_run(Color* row, const std::uint8_t* weights, std::size_t count, Color color);

// The logo mark: a four-pointed star with concave sides, one colour per quadrant.
inline constexpr Color SPARKLE_UPPER_LEFT = 0xFF818CF8;
inline constexpr Color SPARKLE_UPPER_RIGHT = ACCENT_SKY;
inline constexpr Color SPARKLE_LOWER_LEFT = 0xFFF472B6;
inline constexpr Color SPARKLE_LOWER_RIGHT = 0xFF4285F4;
void draw_sparkle(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t r);

void draw_mic_icon(Canvas canvas, std::int32_t cx, std::int32_t cy, std::int32_t size, Color color);
// A 7 x 7 square frame, 2 pixels thick.
void draw_finder_mark(Canvas canvas, std::int32_t x, std::int32_t y, Color color);

}  // namespace zanli
