#pragma once

#include "conversation/transcript_layout.h"

namespace zanli {

class Graphics;
struct AppState;

// Draws whole frames from the app state: the chat view as the bottom layer, the voice dock, the
// speaking indicator, then the current screen's panel. Owned by the run loop with the Graphics
// context; it keeps the transcript's wrapped lines between frames.
class ScreenRenderer {
 public:
  explicit ScreenRenderer(Graphics& graphics) : graphics_(&graphics) {}

  void draw(const AppState& state);

 private:
  Graphics* graphics_;
  TranscriptWrapCache transcript_cache_;
};

}  // namespace zanli
