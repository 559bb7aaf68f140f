/*
 * Checks the transcript column built by visible_bubbles against reference_layout, which lays out
 * every message and then filters, using fake metrics in which each byte is 10 pixels wide. Random
 * transcripts from fixed seeds cover many lengths, scroll offsets and both base screen sizes,
 * while hand-traced cases pin the top and bottom anchoring and the box size formulas.
 * TranscriptWrapCache is checked to wrap only visible messages, and to wrap one again only after
 * its content or role changes. The remaining tests pin the starter focus moves and the fixed
 * conversation and prompt tables.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "conversation/fixed_conversations.h"
#include "conversation/prompt_tables.h"
#include "conversation/starter_focus.h"
#include "conversation/transcript_layout.h"

namespace zanli {
namespace {

// Stand-in metrics: 10 pixels per byte; lines split at line feeds and filled greedily.
std::vector<std::string> fake_wrap(std::string_view text, int max_width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    // Each line feed ends a piece that is wrapped on its own, so two feeds in a row give an empty
    // line between them.
    const std::size_t end = text.find('\n', start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    std::string line;
    std::size_t i = 0;
    bool any = false;
    while (i < piece.size()) {
      while (i < piece.size() && piece[i] == ' ') ++i;
      std::size_t j = i;
      while (j < piece.size() && piece[j] != ' ') ++j;
      if (j > i) {
        const std::string word(piece.substr(i, j - i));
        const std::string candidate = line.empty() ? word : line + " " + word;
        // A word that does not fit starts a new line even when it is wider than max_width by
        // itself; it is never split.
        if (static_cast<int>(candidate.size()) * 10 <= max_width) {
          line = candidate;
        } else {
          if (!line.empty()) lines.push_back(line);
          line = word;
        }
        any = true;
      }
      i = j;
    }
    // An empty piece, or one of only spaces, still yields one empty line, so "one\n\ntwo" gives
    // one, an empty line, two.
    if (!line.empty() || !any) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Wrapping, plain width and width for a face and size all count 10 pixels per byte, ignoring face
// and size; the last two members are left default.
const TextMetrics METRICS = {
    fake_wrap,
    [](std::string_view t) { return static_cast<int>(t.size()) * 10; },
    [](std::string_view t, TextFace, float) { return static_cast<int>(t.size()) * 10; },
    {},
    {}};

// The column as the screen defines it: every box, then the anchoring rule, then the filter.
std::vector<BubbleBox> reference_layout(const std::vector<ChatMessage>& messages, bool thinking,
                                        int w, int h, int scroll) {
  std::vector<BubbleBox> boxes;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const WrappedMessage m = wrap_message(messages[i], METRICS);
    BubbleBox b;
    b.user = is_user_role(messages[i].role);
    b.w = m.width;
    b.h = m.height;
    // User boxes sit 32 pixels in from the right edge; all others start 32 from the left.
    b.x = b.user ? w - 32 - b.w : 32;
    b.message = i;
    boxes.push_back(b);
  }
  if (thinking) {
    BubbleBox b;
    b.w = wrap_message({"assistant", "thinking"}, METRICS).width;  // as wide as its one line
    // The thinking box is 56 high whatever its width.
    b.h = 56;
    b.x = 32;
    b.thinking = true;
    // The thinking box takes the index one past the last message.
    b.message = messages.size();
    boxes.push_back(b);
  }
  int total = 0;
  // Each box counts with a 16-pixel gap after it.
  for (const BubbleBox& b : boxes) total += b.h + 16;
  // A column taller than h - 172 is anchored so that at scroll 0 the last box ends 16 above h -
  // 106, which is 598 at height 720; a larger scroll moves everything down to show earlier boxes.
  // A shorter column starts at 76.
  int y = total > h - 172 ? (h - 106) + scroll - total : 76;
  std::vector<BubbleBox> visible;
  for (BubbleBox& b : boxes) {
    b.y = y;
    y += b.h + 16;
    // A box stays if its top is at most h - 106 and its bottom is below 65, so a box only partly
    // inside that band is kept.
    if (b.y <= h - 106 && b.y + b.h > 65) visible.push_back(b);
  }
  return visible;
}

std::string random_text(std::mt19937& random) {
  std::string text;
  // 1 to 120 words, each 1 to 9 copies of one letter, joined by a space or, about one time in 15,
  // a line feed.
  const int words = 1 + static_cast<int>(random() % 120);
  for (int i = 0; i < words; ++i) {
    if (i) text += random() % 15 == 0 ? "\n" : " ";
    text += std::string(1 + random() % 9, static_cast<char>('a' + random() % 26));
  }
  return text;
}

TEST(TranscriptLayout, MatchesTheFullColumnForRandomTranscripts) {
  // Fixed seed: every run checks the same 80 transcripts.
  std::mt19937 random(7);
  for (int round = 0; round < 80; ++round) {
    std::vector<ChatMessage> messages;
    // 0 to 39 messages, so empty transcripts are covered too.
    const int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) {
      messages.push_back({random() % 2 ? "user" : "assistant", random_text(random)});
    }
    const bool thinking = random() % 3 == 0;
    // 0 to 3960 in steps of 60.
    const int scroll = static_cast<int>(random() % 67) * 60;
    const int w = random() % 2 ? 1280 : 1024, h = w == 1280 ? 720 : 768;
    TranscriptWrapCache cache;
    // The same single line that the reference gets by wrapping "thinking".
    const std::vector<std::string> thinking_lines = {"thinking"};
    const auto got =
        visible_bubbles(messages, thinking, thinking_lines, w, h, scroll, cache, METRICS);
    const auto want = reference_layout(messages, thinking, w, h, scroll);
    ASSERT_EQ(got.size(), want.size()) << "round " << round;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].message, want[i].message);
      EXPECT_EQ(got[i].x, want[i].x);
      EXPECT_EQ(got[i].y, want[i].y);
      EXPECT_EQ(got[i].w, want[i].w);
      EXPECT_EQ(got[i].h, want[i].h);
      EXPECT_EQ(got[i].thinking, want[i].thinking);
    }
  }
}

TEST(TranscriptLayout, ShortTranscriptStartsAtTheTopLongOneAtTheBottom) {
  std::vector<ChatMessage> messages = {{"user", "hi"}, {"assistant", "hello"}, {"user", "ok"}};
  TranscriptWrapCache cache;
  auto boxes = visible_bubbles(messages, false, {}, 1280, 720, 0, cache, METRICS);
  ASSERT_EQ(boxes.size(), 3u);
  // Three short boxes stay under h - 172, so the column starts at the top, 76.
  EXPECT_EQ(boxes[0].y, 76);
  EXPECT_EQ(boxes[0].x, 1280 - 32 - 120);  // user boxes are at least 120 wide, right-aligned
  EXPECT_EQ(boxes[1].w, 180);
  // The first box is one line, 30 + 24 = 54 high, followed by the 16 gap.
  EXPECT_EQ(boxes[1].y, 76 + 54 + 16);
  for (int i = 0; i < 20; ++i) messages.push_back({"assistant", "more"});
  boxes = visible_bubbles(messages, false, {}, 1280, 720, 0, cache, METRICS);
  // Twenty more messages overflow the column, so the last box ends at 720 - 106 - 16 = 598.
  EXPECT_EQ(boxes.back().y + boxes.back().h, 720 - 106 - 16);
  EXPECT_EQ(boxes.back().message, messages.size() - 1);
  const auto scrolled = visible_bubbles(messages, false, {}, 1280, 720, 600, cache, METRICS);
  // Scrolling by 600 shows earlier messages, so the first visible index is lower.
  EXPECT_LT(scrolled.front().message, boxes.front().message);
}

TEST(TranscriptLayout, BoxSizesFollowLinesAndCaps) {
  const WrappedMessage three = wrap_message({"user", "one\n\ntwo"}, METRICS);
  EXPECT_EQ(three.lines, (std::vector<std::string>{"one", "", "two"}));
  // Three lines of 30 plus 24 of padding, 114 in all.
  EXPECT_EQ(three.height, 30 * 3 + 24);
  const std::string huge(2000, 'w');
  const WrappedMessage user = wrap_message({"user", huge}, METRICS);
  // A user message keeps a 2000-byte word on one line and caps the box at 700 wide.
  EXPECT_EQ(user.lines.size(), 1u);
  EXPECT_EQ(user.width, 700);
  // Answers break a word wider than the bubble between characters: 78 of 10 units a line.
  const WrappedMessage other = wrap_message({"system", huge}, METRICS);
  EXPECT_EQ(other.width, 780 + 48);
  // 2000 bytes at 78 per line need 26 lines; answers add 36 of padding where user boxes add 24.
  EXPECT_EQ(other.height, 30 * 26 + 36);
  // 30 bytes fit on one line: 300 of text plus 48.
  EXPECT_EQ(wrap_message({"assistant", std::string(30, 'x')}, METRICS).width, 300 + 48);
}

TEST(TranscriptLayout, LongTranscriptWrapsOnlyVisibleEntriesOnce) {
  std::vector<ChatMessage> messages;
  std::mt19937 random(3);
  for (int i = 0; i < 1000; ++i)
    messages.push_back({i % 2 ? "assistant" : "user", random_text(random)});
  TranscriptWrapCache cache;
  // With the view at the bottom, only the last few of the 1000 messages are visible.
  visible_bubbles(messages, true, {"t"}, 1280, 720, 0, cache, METRICS);
  const std::size_t first = cache.wraps_done();
  // Fewer than 40 wraps means the hidden messages were never wrapped.
  EXPECT_LT(first, 40u);
  visible_bubbles(messages, true, {"t"}, 1280, 720, 0, cache, METRICS);
  // Same input again, so every wrap comes from the cache.
  EXPECT_EQ(cache.wraps_done(), first);
  // A replaced entry of the same length is wrapped again.
  std::string& last = messages.back().content;
  // Changing one character keeps the length, so the cache must notice the content itself.
  last[0] = last[0] == 'a' ? 'b' : 'a';
  visible_bubbles(messages, true, {"t"}, 1280, 720, 0, cache, METRICS);
  // Only the changed message is wrapped again.
  EXPECT_EQ(cache.wraps_done(), first + 1);
  messages.back().role = "user";
  visible_bubbles(messages, true, {"t"}, 1280, 720, 0, cache, METRICS);
  // A role change on its own also forces a new wrap.
  EXPECT_EQ(cache.wraps_done(), first + 2);
}

TEST(StarterFocus, Moves) {
  struct Case {
    unsigned from, up, down, left, right;
  };
  // Each row gives a start index and the expected result of up, down, left and right; where no
  // move exists the start index comes back, as for 0 up or 5 right.
  const Case cases[] = {{0, 0, 1, 0, 0}, {1, 0, 2, 1, 1}, {2, 1, 4, 2, 2},
                        {3, 2, 3, 3, 4}, {4, 2, 4, 3, 5}, {5, 2, 5, 4, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(starter_focus_up(c.from), c.up) << c.from;
    EXPECT_EQ(starter_focus_down(c.from), c.down) << c.from;
    EXPECT_EQ(starter_focus_left(c.from), c.left) << c.from;
    EXPECT_EQ(starter_focus_right(c.from), c.right) << c.from;
  }
}

TEST(FixedTables, ConversationsAndPrompts) {
  const auto demo = demo_conversation();
  ASSERT_EQ(demo.size(), 2u);
  EXPECT_EQ(demo[0].role, "user");
  // Lengths and opening words pin the exact text of the demo exchange.
  EXPECT_EQ(demo[0].content.size(), 72u);
  EXPECT_TRUE(demo[0].content.starts_with("What are the top 3 hidden secrets in"));
  EXPECT_EQ(demo[1].role, "assistant");
  EXPECT_EQ(demo[1].content.size(), 489u);
  EXPECT_TRUE(demo[1].content.starts_with("Here are 3 top hidden secrets in Super Mario Bros. 3"));
  EXPECT_NE(demo[0].content.find("Super Mario Bros. 3"), std::string::npos);
  // The answer holds a list numbered 1 to 3 that follows a colon and a blank line.
  EXPECT_NE(demo[1].content.find(":\n\n1. "), std::string::npos);
  EXPECT_NE(demo[1].content.find("\n2. "), std::string::npos);
  EXPECT_NE(demo[1].content.find("\n3. "), std::string::npos);

  const auto mock = mock_conversation();
  ASSERT_EQ(mock.size(), 2u);
  EXPECT_EQ(mock[0],
            (ChatMessage{"user", "Explain quantum computing simply like I'm 5 years old."}));
  EXPECT_EQ(mock[1].content.size(), 353u);
  // With a width no line reaches, fake_wrap splits only at line feeds, giving five lines.
  const auto lines = fake_wrap(mock[1].content, 100000);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Imagine a magic coin spinning in the air!");
  EXPECT_EQ(lines[1], "");
  // The last three lines all start with the same multibyte prefix and a space.
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(lines[i].starts_with("\xE2\x80\xA2 ")) << lines[i];

  for (std::size_t i = 0; i < QUICK_PRESETS.size(); ++i) {
    // Every preset prompt ends with a space except the one at index 4.
    EXPECT_EQ(QUICK_PRESETS[i].prompt.ends_with(' '), i != 4) << i;
  }
  // The second starter card reuses the second preset's prompt.
  EXPECT_EQ(STARTER_CARDS[1].prompt, QUICK_PRESETS[1].prompt);
}

}  // namespace
}  // namespace zanli
