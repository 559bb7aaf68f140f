/*
 * Turns chat entries into sized bubble boxes and places the ones that reach the screen.
 * wrap_message wraps a prompt into plain lines, or lays out the part of an answer the model said
 * as markdown and appends the rest of the text as plain lines. answer_box and prompt_box then
 * clamp the width and add padding. TranscriptWrapCache keeps each entry's wrap by index.
 * visible_bubbles asks the cache for boxes from the newest entry backwards, stacks them upward
 * from the bottom line, and falls back to a column from the top when everything fits.
 */
#include "conversation/transcript_layout.h"

#include <algorithm>

namespace zanli {

namespace {

int widest_line(const std::vector<std::string>& lines, const TextMetrics& metrics) {
  int widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, metrics.measure(line));
  return widest;
}

int assistant_box_width(int widest) {
  // Padding of 48 around the widest line, clamped to 180..860: a widest line of 100 gives 180, 500
  // gives 548, and 900 gives 860.
  return std::min(std::max(widest + 48, 180), 860);
}

int assistant_box_width(const std::vector<std::string>& lines, const TextMetrics& metrics) {
  // An empty box gets the 180 floor without measuring anything.
  if (lines.empty()) return 180;
  return assistant_box_width(widest_line(lines, metrics));
}

WrappedMessage answer_box(std::vector<StyledLine> lines) {
  WrappedMessage wrapped;
  int widest = 0;
  int height = 0;
  for (const StyledLine& line : lines) {
    // The width comes from each laid-out line's right edge, so indented lines such as list items
    // count with their indent.
    widest = std::max(widest, line.right);
    height += line.height;
  }
  wrapped.width = lines.empty() ? 180 : assistant_box_width(widest);
  // 36 pixels of padding are added to the summed line heights.
  wrapped.height = height + 36;
  wrapped.styled = std::move(lines);
  return wrapped;
}

WrappedMessage prompt_box(std::vector<std::string> lines, const TextMetrics& metrics) {
  WrappedMessage wrapped;
  const int count = static_cast<int>(lines.size());
  const int widest = widest_line(lines, metrics);
  // Prompts get 40 pixels of padding, clamped to 120..700: a widest line of 300 gives 340.
  wrapped.width = lines.empty() ? 120 : std::min(std::max(widest + 40, 120), 700);
  // Height is by line count: 3 lines give 30*3+24 = 114.
  wrapped.height = LINE_PITCH * count + 24;
  wrapped.lines = std::move(lines);
  return wrapped;
}

}  // namespace

bool is_user_role(std::string_view role) {
  return role == "user";
}

WrappedMessage wrap_message(const ChatMessage& message, const TextMetrics& metrics) {
  if (is_user_role(message.role)) {
    return prompt_box(metrics.wrap(message.content, USER_WRAP_WIDTH), metrics);
  }
  const std::string_view said = message.said();
  std::vector<StyledLine> lines = layout_answer(parse_answer(said), ASSISTANT_WRAP_WIDTH, metrics);
  // The note is whatever content follows the first said().size() bytes; it is empty when the model
  // said everything.
  std::string_view note = std::string_view(message.content).substr(said.size());
  if (!note.empty()) {
    // The line feed that ends the answer's last line starts no line of the note.
    if (!said.empty() && note.front() == '\n') note.remove_prefix(1);
    for (StyledLine& line : plain_lines(note, ASSISTANT_WRAP_WIDTH, metrics)) {
      lines.push_back(std::move(line));
    }
  }
  return answer_box(std::move(lines));
}

const WrappedMessage& TranscriptWrapCache::get(std::size_t index, const ChatMessage& message,
                                               const TextMetrics& metrics) {
  // Grows on demand; the entries in between stay invalid and are wrapped on their first get.
  if (entries_.size() <= index) entries_.resize(index + 1);
  Entry& entry = entries_[index];
  const bool user = is_user_role(message.role);
  const std::size_t said = message.said().size();
  // said_bytes is compared as well, because the same text can be split differently between the
  // model's part and the note.
  if (!entry.valid || entry.user != user || entry.said_bytes != said ||
      entry.content != message.content) {
    entry.wrapped = wrap_message(message, metrics);
    entry.user = user;
    entry.said_bytes = said;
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
  // The thinking placeholder takes the index just past the last message.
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
      if (!box.user) box.styled = &wrapped.styled;
    }
    // User bubbles sit 32 pixels from the right edge; the others sit 32 pixels from the left.
    box.x = box.user ? screen_w - 32 - box.w : 32;
    return box;
  };

  // A column taller than this is anchored to the bottom; a shorter one is laid out from the top.
  const int anchor_limit = screen_h - 172;
  const int bottom = screen_h - 106;
  std::vector<BubbleBox> walked;  // newest first
  long suffix = 0;
  // The newest index is asked first, so the cache can only resize on the first call and the line
  // pointers taken in this loop keep pointing at live entries.
  for (std::size_t i = count; i-- > 0;) {
    BubbleBox box = box_of(i);
    // suffix is the height, with gaps, of this box and all newer ones. With screen_h 768 (bottom
    // 662), scroll 0 and a single box 100 tall, suffix is 116 and y is 546.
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
    // Keeps the boxes that overlap the band from 65 to bottom; walking in reverse turns
    // newest-first into top-to-bottom order.
    if (it->y <= bottom && it->y + it->h > 65) visible.push_back(*it);
  }
  return visible;
}

}  // namespace zanli
