#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zanli {

// The on-screen keyboard: its fixed key rows, the cursor and the text being typed.

// Pressing MIC produces this text internally; SEND with exactly this (trimmed) input acts as MIC.
inline constexpr std::string_view VOICE_TRIGGER_TEXT = "__TRIGGER_VOICE__";

inline constexpr std::array<std::string_view, 13> KEYBOARD_ROW_0 = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "?", "!"};
inline constexpr std::array<std::string_view, 10> KEYBOARD_ROW_1 = {"q", "w", "e", "r", "t",
                                                                    "y", "u", "i", "o", "p"};
inline constexpr std::array<std::string_view, 11> KEYBOARD_ROW_2 = {"a", "s", "d", "f", "g", "h",
                                                                    "j", "k", "l", ",", "."};
inline constexpr std::array<std::string_view, 10> KEYBOARD_ROW_3 = {"z", "x", "c", "v", "b",
                                                                    "n", "m", "'", ":", "/"};
inline constexpr std::array<std::string_view, 5> KEYBOARD_ROW_4 = {"SPACE", "MIC", "BACK", "CLEAR",
                                                                   "SEND"};

inline constexpr std::array<std::span<const std::string_view>, 5> KEYBOARD_ROWS = {
    KEYBOARD_ROW_0, KEYBOARD_ROW_1, KEYBOARD_ROW_2, KEYBOARD_ROW_3, KEYBOARD_ROW_4};

// The keyboard's state; one instance lives in the app state. The cursor and the text keep their
// values while the screen is closed.
struct Keyboard {
  std::size_t key_row = 0;
  std::size_t key_col = 0;
  std::string input_text;
};

enum class CursorMove { Up, Down, Left, Right };

// Moves the cursor without wrapping at any edge; the column is clamped to the new row.
void move_cursor(Keyboard& keyboard, CursorMove move);

std::string_view key_under_cursor(const Keyboard& keyboard);

// What pressing a key asks of the app beyond editing input_text.
struct KeyTyped {  // input_text edited (or nothing happened)
  bool operator==(const KeyTyped&) const = default;
};
struct KeyStartsDictation {  // MIC, or SEND of the trigger text
  bool operator==(const KeyStartsDictation&) const = default;
};
struct KeySendsPrompt {  // SEND with a non-empty trimmed input; input_text is now empty
  std::string prompt;
  bool operator==(const KeySendsPrompt&) const = default;
};
using KeyOutcome = std::variant<KeyTyped, KeyStartsDictation, KeySendsPrompt>;

// Presses the key under the cursor (button A).
KeyOutcome press_key(Keyboard& keyboard);

// Removes the last whole UTF-8 character (Backspace, BACK); nothing when empty.
void remove_last_character(std::string& text);

}  // namespace zanli
