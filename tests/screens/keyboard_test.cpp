/*
 * Checks the on-screen keyboard: cursor moves over its fixed rows, what pressing each kind of key
 * does to the typed text, and the pixel geometry of the panel and its keys for several screen
 * sizes. Each table case starts a Keyboard at a given position or key, applies moves or one press,
 * and compares the row, column, label, outcome and text with the expected ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "keyboard/keyboard_layout.h"

namespace zanli {
namespace {

// One cursor walk: the start row and column, the moves applied in order, and the expected end
// position with the label found there.
struct NavigationCase {
  std::size_t row, col;
  std::vector<CursorMove> moves;
  std::size_t want_row, want_col;
  std::string_view want_key;
};

TEST(Keyboard, CursorMovesClampAndNeverWrap) {
  using M = CursorMove;
  // Row lengths are 13, 10, 11, 10 and 5, so a move into a shorter row pulls the column down to
  // that row's last key. From (1,9), three Downs reach row 4, whose last index is 4, hence SEND.
  const std::vector<NavigationCase> cases = {
      {1, 9, {M::Down}, 2, 9, ","},
      {1, 9, {M::Down, M::Down}, 3, 9, "/"},
      {1, 9, {M::Down, M::Down, M::Down}, 4, 4, "SEND"},
      {4, 4, {M::Up}, 3, 4, "b"},
      {0, 12, {M::Right}, 0, 12, "!"},
      {0, 12, {M::Down}, 1, 9, "p"},
      {2, 0, {M::Left}, 2, 0, "a"},
      {0, 0, {M::Up}, 0, 0, "1"},
      {4, 0, {M::Down}, 4, 0, "SPACE"},
      {4, 2, {M::Up, M::Up, M::Up, M::Up}, 0, 2, "3"},
      {0, 12, {M::Down, M::Up}, 0, 9, "0"},  // the clamp is not undone going back
      {3, 2, {M::Right, M::Right, M::Left}, 3, 3, "v"},
  };
  for (const NavigationCase& c : cases) {
    // The text starts empty and cursor moves never change it.
    Keyboard keyboard{c.row, c.col, ""};
    for (const CursorMove move : c.moves) move_cursor(keyboard, move);
    EXPECT_EQ(keyboard.key_row, c.want_row) << c.row << "," << c.col;
    EXPECT_EQ(keyboard.key_col, c.want_col) << c.row << "," << c.col;
    EXPECT_EQ(key_under_cursor(keyboard), c.want_key);
  }
}

TEST(Keyboard, RowsHoldTheFixedKeys) {
  const std::vector<std::size_t> counts = {13, 10, 11, 10, 5};
  ASSERT_EQ(KEYBOARD_ROWS.size(), counts.size());
  for (std::size_t r = 0; r < counts.size(); ++r) EXPECT_EQ(KEYBOARD_ROWS[r].size(), counts[r]);
  EXPECT_EQ(KEYBOARD_ROWS[3][7], "'");
  EXPECT_EQ(VOICE_TRIGGER_TEXT.size(), 17u);
}

// Finds the first key with this label, scanning rows top to bottom, and returns a keyboard
// standing there that holds the given text. An unknown label records a test failure and returns a
// default Keyboard.
Keyboard at_key(std::string_view label, std::string text) {
  for (std::size_t r = 0; r < KEYBOARD_ROWS.size(); ++r) {
    for (std::size_t c = 0; c < KEYBOARD_ROWS[r].size(); ++c) {
      if (KEYBOARD_ROWS[r][c] == label) return {r, c, std::move(text)};
    }
  }
  ADD_FAILURE() << "no key " << label;
  return {};
}

struct PressCase {
  std::string_view key;
  std::string before;
  KeyOutcome want_outcome;
  std::string want_text;
};

TEST(Keyboard, PressingKeys) {
  // BACK removes one whole UTF-8 character, however many bytes it takes. SEND trims the
  // surrounding whitespace and does nothing when nothing is left. It starts dictation only when
  // the trimmed text is exactly the trigger, and then the text is cleared.
  const std::vector<PressCase> cases = {
      {"q", "", KeyTyped{}, "q"},
      {"'", "it", KeyTyped{}, "it'"},
      {"SPACE", "a", KeyTyped{}, "a "},
      {"BACK", "", KeyTyped{}, ""},
      {"BACK", "Give me tips for ", KeyTyped{}, "Give me tips for"},
      {"BACK", "ca\xC3\xA9", KeyTyped{}, "ca"},        // é: two bytes
      {"BACK", "x\xF0\x9F\x9A\x80", KeyTyped{}, "x"},  // rocket: four bytes
      {"BACK", "\xE2\x80\xA2", KeyTyped{}, ""},        // bullet: three bytes
      {"CLEAR", "abc", KeyTyped{}, ""},
      {"MIC", "draft", KeyStartsDictation{}, "draft"},
      {"SEND", "   ", KeyTyped{}, "   "},
      {"SEND", "", KeyTyped{}, ""},
      {"SEND", "  hello  ", KeySendsPrompt{"hello"}, ""},
      {"SEND", "\thi there\n", KeySendsPrompt{"hi there"}, ""},
      {"SEND", " __TRIGGER_VOICE__ ", KeyStartsDictation{}, ""},
      {"SEND", "__TRIGGER_VOICE__x", KeySendsPrompt{"__TRIGGER_VOICE__x"}, ""},
  };
  for (const PressCase& c : cases) {
    Keyboard keyboard = at_key(c.key, c.before);
    const std::size_t row = keyboard.key_row, col = keyboard.key_col;
    EXPECT_EQ(press_key(keyboard), c.want_outcome) << c.key << " on '" << c.before << "'";
    EXPECT_EQ(keyboard.input_text, c.want_text) << c.key << " on '" << c.before << "'";
    // A press never moves the cursor, whatever the key does to the text.
    EXPECT_EQ(keyboard.key_row, row);
    EXPECT_EQ(keyboard.key_col, col);
  }
}

TEST(KeyboardLayout, BrickFigures) {
  const KeyboardLayout layout = keyboard_layout(1024, 768);
  EXPECT_EQ(layout.panel.w, 840);
  EXPECT_EQ(layout.panel.h, 380);
  // On 1024x768 the panel is centred across, (1024 - 840) / 2 = 92, and sits 20 pixels above the
  // bottom, 768 - 380 - 20 = 368.
  EXPECT_EQ(layout.panel.x, 92);
  EXPECT_EQ(layout.panel.y, 368);
  EXPECT_EQ(layout.row_pitch, 56);
  EXPECT_EQ(layout.key_h, 40);
  const Rect first = key_rect(layout, 0, 0, 13);
  EXPECT_EQ(first.w, 56);
  // Row 0 starts 14 pixels into the panel and 72 pixels below its top: 92 + 14 = 106 and 368 + 72
  // = 440.
  EXPECT_EQ(first.x, 106);
  EXPECT_EQ(first.y, 440);
  const Rect send = key_rect(layout, 4, 4, 5);
  // SEND is the last key of the five-key bottom row: its width is (840 - 22 - 30) / 5 = 157, x =
  // 106 + 4 * 163 = 758, and y = 440 + 4 * 56 = 664.
  EXPECT_EQ(send.w, (840 - 22 - 30) / 5);
  EXPECT_EQ(send.x, 92 + 14 + 4 * (send.w + 6));
  EXPECT_EQ(send.y, 368 + 72 + 56 * 4);
}

TEST(KeyboardLayout, SmartProAndSmallScreens) {
  const KeyboardLayout pro = keyboard_layout(1280, 720);
  EXPECT_EQ(pro.panel.w, 840);
  EXPECT_EQ(pro.panel.h, 380);
  // The same 840x380 panel on 1280x720: (1280 - 840) / 2 = 220 across, and 720 - 380 - 20 = 320
  // down.
  EXPECT_EQ(pro.panel.x, 220);
  EXPECT_EQ(pro.panel.y, 320);
  // A short screen: the panel shrinks, the pitch keeps its floor of 44.
  const KeyboardLayout small = keyboard_layout(640, 480);
  // On 640x480 the panel's width and height drop to 580 and 264, and it still sits 20 pixels above
  // the bottom, so y = 196.
  EXPECT_EQ(small.panel.w, 580);
  EXPECT_EQ(small.panel.h, 264);
  EXPECT_EQ(small.panel.y, 480 - 264 - 20);
  EXPECT_EQ(small.row_pitch, 44);
  EXPECT_EQ(small.key_h, 36);
}

}  // namespace
}  // namespace zanli
