#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.h"
#include "conversation/answer_layout.h"
#include "pixels/rect.h"

namespace zanli {

// Bubble geometry of the transcript: wrapping widths, box sizes and the bottom-anchored column.

inline constexpr int USER_WRAP_WIDTH = 640;
inline constexpr int ASSISTANT_WRAP_WIDTH = 780;
// The thinking placeholder: one line, as wide as its text like any assistant box, this tall.
inline constexpr int THINKING_BOX_HEIGHT = 56;
inline constexpr int BUBBLE_GAP = 16;
inline constexpr int LINE_PITCH = 30;

struct WrappedMessage {
  std::vector<std::string> lines;  // a prompt's lines
  std::vector<StyledLine> styled;  // an answer's: its markdown laid out, then the app's note
  int width = 0;                   // box width
  int height = 0;                  // box height
};

bool is_user_role(std::string_view role);
// Box of one entry: a prompt's plain lines, or an answer's formatted lines (the part the model
// said is read as markdown; the app's note under it and the app's own entries are drawn as they
// are).
WrappedMessage wrap_message(const ChatMessage& message, const TextMetrics& metrics);

// Wrapped entries kept between frames, so a frame wraps only entries that are new or changed.
// An entry is reused only while its role class, its text and the part the model said are the
// same.
class TranscriptWrapCache {
 public:
  const WrappedMessage& get(std::size_t index, const ChatMessage& message,
                            const TextMetrics& metrics);
  std::size_t wraps_done() const { return wraps_done_; }

 private:
  struct Entry {
    bool valid = false;
    bool user = false;
    std::string content;
    std::size_t said_bytes = 0;
    WrappedMessage wrapped;
  };
  std::vector<Entry> entries_;
  std::size_t wraps_done_ = 0;
};

// A bubble's box on the screen and what it shows.
struct BubbleBox : Rect {
  bool user = false;
  bool thinking = false;  // the placeholder box after the last entry
  std::size_t message = 0;
  const std::vector<std::string>* lines = nullptr;  // valid until the cache changes
  const std::vector<StyledLine>* styled = nullptr;  // an answer's lines instead, when set
};

// The boxes to draw this frame (top to bottom), found by walking back from the newest entry:
// in the bottom-anchored column a box's place depends only on the boxes after it, so entries
// above the visible area are never measured.
std::vector<BubbleBox> visible_bubbles(const std::vector<ChatMessage>& messages, bool thinking,
                                       const std::vector<std::string>& thinking_lines, int screen_w,
                                       int screen_h, int scroll_offset, TranscriptWrapCache& cache,
                                       const TextMetrics& metrics);

// A line of a drawn box is drawn only inside the text band.
inline bool line_visible(int line_y, int screen_h) {
  return line_y > 45 && line_y <= screen_h - 86;
}

}  // namespace zanli
