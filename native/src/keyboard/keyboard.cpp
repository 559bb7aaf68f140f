/*
 * Keeps the on-screen keyboard's cursor inside KEYBOARD_ROWS and turns a key press into either an
 * edit of input_text or a request to the app. Vertical moves clamp the column to the new row's
 * last key. For example, moving down from row 0, column 12 lands on row 1, column 9.
 */
#include "keyboard/keyboard.h"

#include <algorithm>

#include "text/utf8.h"

namespace zanli {

namespace {

std::size_t clamp_column(std::size_t row, std::size_t col) {
  // Every row in KEYBOARD_ROWS has at least one key, so size() - 1 is always the row's last valid
  // column.
  return std::min(col, KEYBOARD_ROWS[row].size() - 1);
}

}  // namespace

void move_cursor(Keyboard& keyboard, CursorMove move) {
  std::size_t& row = keyboard.key_row;
  std::size_t& col = keyboard.key_col;
  switch (move) {
    case CursorMove::Up:
      if (row > 0) --row;
      col = clamp_column(row, col);
      break;
    case CursorMove::Down:
      if (row + 1 < KEYBOARD_ROWS.size()) ++row;
      col = clamp_column(row, col);
      break;
    case CursorMove::Left:
      if (col > 0) {
        --col;
      } else {
        col = clamp_column(row, col);
      }
      break;
    case CursorMove::Right:
      col = std::min(col + 1, KEYBOARD_ROWS[row].size() - 1);
      break;
  }
}

std::string_view key_under_cursor(const Keyboard& keyboard) {
  // Both indices are clamped again, so a cursor left out of range still names a real key.
  const std::size_t row = std::min(keyboard.key_row, KEYBOARD_ROWS.size() - 1);
  return KEYBOARD_ROWS[row][clamp_column(row, keyboard.key_col)];
}

void remove_last_character(std::string& text) {
  text.resize(text.size() - last_char_length(text));
}

KeyOutcome press_key(Keyboard& keyboard) {
  const std::string_view key = key_under_cursor(keyboard);
  if (key == "SPACE") {
    keyboard.input_text.push_back(' ');
  } else if (key == "BACK") {
    remove_last_character(keyboard.input_text);
  } else if (key == "CLEAR") {
    keyboard.input_text.clear();
  } else if (key == "MIC") {
    return KeyStartsDictation{};
  } else if (key == "SEND") {
    std::string prompt = trim_copy(keyboard.input_text);
    if (prompt.empty()) return KeyTyped{};
    keyboard.input_text.clear();
    // The trigger check runs on the trimmed text after input_text has been cleared, so sending the
    // trigger leaves the field empty.
    if (prompt == VOICE_TRIGGER_TEXT) return KeyStartsDictation{};
    return KeySendsPrompt{std::move(prompt)};
  } else {
    keyboard.input_text += key;
  }
  return KeyTyped{};
}

}  // namespace zanli
