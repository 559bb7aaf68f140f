#pragma once

#include "conversation/chat_view.h"
#include "graphics/qr_code.h"
#include "screens/chat/chat_screen.h"

namespace zanli {

class Graphics;
struct AppState;

// Draws whole frames from the app state: the current screen's drawing, chosen by the screen
// (the chat view with its dock and speaking indicator, or a panel over the whole surface).
// Owned by the run loop with the Graphics context; it keeps what frames can share (wrapped
// entries, the glow, the pairing code).
class ScreenRenderer {
 public:
  explicit ScreenRenderer(Graphics& graphics) : graphics_(&graphics) {}

  void draw(const AppState& state);
  // A frame in which only the clock moved since the last one drawn (same state): redraws only
  // the dictation panel's pulse and bars, or the speaking indicator, and marks only that region
  // damaged. Gives exactly the pixels of draw(); anything else is drawn whole.
  void draw_clock_only(const AppState& state);

 private:
  Graphics* graphics_;
  ChatViewCache chat_cache_;
  QrCodeCache qr_cache_;
  SpeakingUnderlay speaking_underlay_;
};

}  // namespace zanli
