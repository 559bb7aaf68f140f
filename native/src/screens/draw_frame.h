#pragma once

#include "conversation/chat_view.h"
#include "graphics/qr_panel.h"
#include "state/clock.h"

namespace zanli {

class Graphics;
struct AppState;

// Draws whole frames from the app state: the chat view as the bottom layer, the voice dock, the
// speaking indicator, then the current screen's panel. Owned by the run loop with the Graphics
// context; it keeps what frames can share (wrapped entries, the glow, the pairing code).
class ScreenRenderer {
 public:
  explicit ScreenRenderer(Graphics& graphics) : graphics_(&graphics) {}

  void draw(const AppState& state);

 private:
  void draw_chat_layer(const AppState& state, Instant now);

  Graphics* graphics_;
  ChatViewCache chat_cache_;
  QrCodeCache qr_cache_;
};

}  // namespace zanli
