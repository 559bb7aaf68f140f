#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/painter.h"
#include "graphics/theme.h"
#include "pixels/rect.h"

namespace zanli {

// The microphone panel: a pulsing microphone, level bars and the state line.
struct DictationView {
  double seconds = 0;  // since the app started, with the fraction (drives the animation)
  bool transcribing = false;
  std::string_view provider;
};

// The state line: listening, or transcribing with the provider's speech service.
std::string_view dictation_status_text(const DictationView& view);
// Height of level bar k (-5..5).
int dictation_bar_height(const DictationView& view, int k);

Rect voice_dictation_panel_box(std::int32_t screen_w, std::int32_t screen_h);
// The part of the screen the pulse and the level bars can reach, whatever the clock says: all a
// frame changes while nothing but the clock moves.
Rect voice_dictation_animation_box(std::int32_t screen_w, std::int32_t screen_h);
void draw_voice_dictation_panel(const Painter& screen, const Theme& theme,
                                const DictationView& view);

}  // namespace zanli
