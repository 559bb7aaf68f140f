#include "conversation/transcript_layout.h"

#include <algorithm>

namespace zanli {

namespace {

int widest_line(const std::vector<std::string>& lines, const TextMetrics& metrics) {
  int widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, metrics.measure(line));
  return widest;
}

int assistant_box_width(const std::vector<std::string>& lines, const TextMetrics& metrics) {
  if (lines.empty()) return 180;
  return std::min(std::max(widest_line(lines, metrics) + 48, 180), 860);
}

WrappedMessage box_for(bool user, std::vector<std::string> lines, const TextMetrics& metrics) {
  WrappedMessage wrapped;
  const int count = static_cast<int>(lines.size());
  if (user) {
    const int widest = widest_line(lines, metrics);
    wrapped.width = lines.empty() ? 120 : std::min(std::max(widest + 40, 120), 700);
    wrapped.height = LINE_PITCH * count + 24;
  } else {
    wrapped.width = assistant_box_width(lines, metrics);
    wrapped.height = LINE_PITCH * count + 36;
  }
  wrapped.lines = std::move(lines);
  return wrapped;
}

}  // namespace

bool is_user_role(std::string_view role) {
  return role == "user";
}

WrappedMessage wrap_message(const ChatMessage& message, const TextMetrics& metrics) {
  const bool user = is_user_role(message.role);
  return box_for(user, metrics.wrap(message.content, user ? USER_WRAP_WIDTH : ASSISTANT_WRAP_WIDTH),
                 metrics);
}

const WrappedMessage& TranscriptWrapCache::get(std::size_t index, const ChatMessage& message,
                                               const TextMetrics& metrics) {
  if (entries_.size() <= index) entries_.resize(index + 1);
  Entry& entry = entries_[index];
  const bool user = is_user_role(message.role);
  if (!entry.valid || entry.user != user || entry.content != message.content) {
    entry.wrapped = wrap_message(message, metrics);
    entry.user = user;
    entry.content = message.content;
    entry.valid = true;
    ++wraps_done_;
  }
  return entry.wrapped;
}

std::vector<BubbleBox> visible_bubbles(const std::vector<ChatMessage>& messages, bool thinking,
                                       const std::vector<std::string>& thinking_lines, int screen_w,
                                       int screen_h, int scroll_offset, TranscriptWrapCache& cache,
                                       const TextMetrics& metrics) {
  const std::size_t count = messages.size() + (thinking ? 1 : 0);
  const auto box_of = [&](std::size_t i) {
    BubbleBox box;
    box.message = i;
    if (i == messages.size()) {
      box.thinking = true;
      // As wide as its text, like every assistant bubble (a fixed width cut the text off).
      box.w = assistant_box_width(thinking_lines, metrics);
      box.h = THINKING_BOX_HEIGHT;
      box.lines = &thinking_lines;
    } else {
      const WrappedMessage& wrapped = cache.get(i, messages[i], metrics);
      box.user = is_user_role(messages[i].role);
      box.w = wrapped.width;
      box.h = wrapped.height;
      box.lines = &wrapped.lines;
    }
    box.x = box.user ? screen_w - 32 - box.w : 32;
    return box;
  };

  const int anchor_limit = screen_h - 172;
  const int bottom = screen_h - 106;
  std::vector<BubbleBox> walked;  // newest first
  long suffix = 0;
  for (std::size_t i = count; i-- > 0;) {
    BubbleBox box = box_of(i);
    suffix += box.h + BUBBLE_GAP;
    box.y = static_cast<int>(bottom + scroll_offset - suffix);
    // Once the column is known to be bottom-anchored, a box ending above the visible band hides
    // every older box too.
    if (suffix > anchor_limit && box.y + box.h <= 65) break;
    walked.push_back(box);
  }
  if (suffix <= anchor_limit) {
    // Everything fits: the column starts at the top instead.
    int y = 76;
    for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
      it->y = y;
      y += it->h + BUBBLE_GAP;
    }
  }
  std::vector<BubbleBox> visible;
  for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
    if (it->y <= bottom && it->y + it->h > 65) visible.push_back(*it);
  }
  return visible;
}

}  // namespace zanli
