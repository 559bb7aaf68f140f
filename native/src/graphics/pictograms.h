#pragma once

// The app's own messages use a few emoji that the embedded font does not have. They are drawn
// as small pictograms in the text colour instead of the font's missing-glyph box, each keeping
// the advance that box has, so no text moves.

#include <optional>

#include "graphics/font.h"

namespace zanli {

// The pictogram for ⚠ U+26A0, 👉 U+1F449, 🚀 U+1F680 or 🤖 U+1F916, drawn in the box of the
// font's missing glyph `box` at the same size; nothing at all for the variation selector U+FE0F,
// which only asks for the emoji form of the sign before it. No value for any other character.
std::optional<CachedGlyph> pictogram_glyph(char32_t code_point, const CachedGlyph& box);

}  // namespace zanli
