#pragma once

#include "conversation/chat_view.h"
#include "graphics/theme.h"
#include "state/clock.h"

namespace zanli {

class Graphics;
struct AppState;

// The chat screen: the chat view of the state (transcript or starter cards, the voice dock),
// and the speaking indicator while an answer is read aloud.
void draw_chat_screen(Graphics& graphics, const Theme& theme, const AppState& state, Instant now,
                      ChatViewCache& cache);

}  // namespace zanli
