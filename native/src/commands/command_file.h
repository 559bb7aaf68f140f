#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zanli {

struct AppState;

// One command another process sent through the command file.
struct Command {
  enum class Kind { Chat, Voice, Clear, Prompts, Keyboard, Companion, MockChat, Chats, Ask };
  Kind kind = Kind::Chat;
  std::string prompt;  // Ask: everything after "ask:", untrimmed

  bool operator==(const Command&) const = default;
};

// The file's text to a command: white space at both ends ignored, words matched exactly and
// case-sensitively, then "ask:" as a prefix. Anything else is no command.
std::optional<Command> parse_command(std::string_view text);

// Acts on one command.
void apply_command(AppState& state, const Command& command);

// The largest command file that is read; a bigger one is deleted unread.
inline constexpr std::size_t MAX_COMMAND_FILE_BYTES = 64 * 1024;

// Every frame: takes the command file if it is there and holds UTF-8 text, deletes it and acts on
// it. Only a regular file is read, without following a symbolic link and without waiting for a
// writer; anything else at the path, and a file that is not UTF-8, stays in place untouched.
void poll_command_file(AppState& state);

}  // namespace zanli
