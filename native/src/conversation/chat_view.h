#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.h"
#include "conversation/glow_layer.h"
#include "conversation/transcript_layout.h"
#include "graphics/theme.h"

namespace zanli {

class Graphics;

// The chat view, the bottom layer of every frame: the transcript with its header, or the empty
// state with the starter cards; the voice dock; the speaking indicator.

struct ChatView {
  const std::vector<ChatMessage>* messages = nullptr;
  bool thinking = false;
  int scroll_offset = 0;
  unsigned starter_focus = 4;
  unsigned dock_focus = 1;
  std::string_view provider;
  std::string_view model;
  bool voice_on = true;
  std::optional<std::string> update_version;  // a newer build waiting to be installed
};

// "ChatGPT" for provider openai in any letter case, otherwise "Gemini".
std::string_view assistant_name(std::string_view provider);
std::string thinking_text(std::string_view provider);
std::string update_badge_text(std::string_view version);
std::string model_pill_text(std::string_view model);

// What the chat view keeps between frames: wrapped entries and the finished glow.
struct ChatViewCache {
  TranscriptWrapCache transcript;
  GlowLayer glow;
};

// The background, the header and bubbles or the empty state, then the voice dock and its hint
// line: every pixel of the surface is drawn.
void draw_chat_view(Graphics& graphics, const Theme& theme, const ChatView& view,
                    ChatViewCache& cache);

inline constexpr std::string_view SPEAKING_TEXT = "Speaking... Press [B] to Stop";
// Inside the speaking pill, from its left edge: the nine bars (6 wide, 14 apart) begin past the
// rounded end, where even the tallest bar clears the outline; then a gap, the text, and as much
// room after the text as before the bars.
inline constexpr int SPEAKING_BARS_X = 24;
inline constexpr int SPEAKING_BARS_SPAN = 8 * 14 + 6;
inline constexpr int SPEAKING_TEXT_GAP = 16;
inline constexpr int SPEAKING_PAD = 24;

inline constexpr int SPEAKING_PILL_HEIGHT = 46;

struct SpeakingIndicatorLayout {
  int pill_x = 0;
  int pill_y = 0;
  int pill_w = 0;  // SPEAKING_PILL_HEIGHT high
  int bars_x = 0;  // left edge of bar 0
  int text_x = 0;
};

SpeakingIndicatorLayout speaking_indicator_layout(const Graphics& graphics, int screen_w,
                                                  int screen_h);

// The pill with the animated bars shown while speech plays; `seconds` since speech started.
void draw_speaking_indicator(Graphics& graphics, double seconds);

// Height of speaking bar k (0..8).
int speaking_bar_height(double seconds, int k);

}  // namespace zanli
