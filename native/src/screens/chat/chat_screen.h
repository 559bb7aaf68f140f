#pragma once

#include <vector>

#include "conversation/chat_view.h"
#include "graphics/theme.h"
#include "pixels/color.h"
#include "pixels/rect.h"
#include "state/clock.h"

namespace zanli {

class Graphics;
struct AppState;

// What lies under the speaking indicator, kept so that a frame in which only its bars move
// redraws nothing else.
struct SpeakingUnderlay {
  Rect region;
  std::vector<Color> pixels;
  bool valid = false;
};

// The chat screen: the chat view of the state (transcript or starter cards, the voice dock),
// and the speaking indicator while an answer is read aloud (what it covers kept in `underlay`
// when given).
void draw_chat_screen(Graphics& graphics, const Theme& theme, const AppState& state, Instant now,
                      ChatViewCache& cache, SpeakingUnderlay* underlay = nullptr);

// Only the speaking indicator, over what the last whole chat frame kept in `underlay`. Returns
// the region it changed.
Rect redraw_speaking_indicator(Graphics& graphics, const AppState& state, Instant now,
                               const SpeakingUnderlay& underlay);

}  // namespace zanli
