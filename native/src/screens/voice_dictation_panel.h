#pragma once

#include <string_view>

namespace zanli {

class Graphics;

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

void draw_voice_dictation_panel(Graphics& graphics, const DictationView& view);

}  // namespace zanli
