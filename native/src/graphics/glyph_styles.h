#pragma once

// The text faces besides the UI font's own: emphasis made from its glyphs, and emoji from the
// emoji font fitted into the box the UI font draws for characters it lacks.

#include "graphics/font.h"

namespace zanli {

// The glyph one pixel wider, each row's ink smeared one pixel right; one pixel more advance.
CachedGlyph emboldened(const CachedGlyph& g);
// The glyph leaned right about the baseline (`ascent` pixels below the text's top); same advance.
CachedGlyph slanted(const CachedGlyph& g, float ascent);
// The emoji font's glyph scaled down to fit the missing-glyph `box` of the same text size,
// centred in it, with the box's advance: text measures the same with or without emoji fonts.
CachedGlyph emoji_in_box(const Font& emoji, int glyph, float size, const CachedGlyph& box);

}  // namespace zanli
