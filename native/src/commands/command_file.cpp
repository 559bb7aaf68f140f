#include "commands/command_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <variant>

#include "actions/shared_actions.h"
#include "config/shared_files.h"
#include "conversation/answer_stream.h"
#include "conversation/conversation_state.h"
#include "conversation/fixed_conversations.h"
#include "conversation/saved_chat.h"
#include "state/app_state.h"
#include "text/utf8.h"

namespace zanli {

namespace {

struct Word {
  std::string_view text;
  Command::Kind kind;
};
constexpr std::array<Word, 8> WORDS{{
    {"chat", Command::Kind::Chat},
    {"voice", Command::Kind::Voice},
    {"clear", Command::Kind::Clear},
    {"prompts", Command::Kind::Prompts},
    {"keyboard", Command::Kind::Keyboard},
    {"companion", Command::Kind::Companion},
    {"mock_chat", Command::Kind::MockChat},
    {"chats", Command::Kind::Chats},
}};

enum class CommandFile { Absent, Ignored, TooLarge };

// Reads the command file if it is a regular file of at most MAX_COMMAND_FILE_BYTES. A FIFO would
// block the frame and a link to a device could be endless, so neither is read.
std::variant<std::string, CommandFile> read_command_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? CommandFile::Ignored : CommandFile::Absent;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return CommandFile::Ignored;
  }
  // One byte more than allowed tells a file that grew past the limit while being read.
  std::string text(MAX_COMMAND_FILE_BYTES + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (length > MAX_COMMAND_FILE_BYTES) return CommandFile::TooLarge;
  text.resize(length);
  return text;
}

}  // namespace

std::optional<Command> parse_command(std::string_view text) {
  const std::string_view command = trim(text);
  for (const Word& word : WORDS) {
    if (command == word.text) return Command{word.kind, {}};
  }
  if (starts_with(command, ASK_COMMAND_PREFIX)) {
    return Command{Command::Kind::Ask, std::string(command.substr(ASK_COMMAND_PREFIX.size()))};
  }
  return std::nullopt;
}

void apply_command(AppState& state, const Command& command) {
  switch (command.kind) {
    case Command::Kind::Chat:
      state.screen = Screen::Chat;
      break;
    case Command::Kind::Voice:
      // Unlike the dictation buttons this leaves speech playing.
      start_dictation_keeping_speech(state);
      break;
    case Command::Kind::Clear:
      // A new conversation; the old one stays saved. The scroll position is left as it is.
      stop_answer_stream(state);
      state.messages.clear();
      state.saved_chats.file.reset();
      state.screen = Screen::Chat;
      break;
    case Command::Kind::Prompts:
      state.screen = Screen::Presets;
      break;
    case Command::Kind::Keyboard:
      state.screen = Screen::Keyboard;
      break;
    case Command::Kind::Companion:
      enter_qr_login(state);
      break;
    case Command::Kind::MockChat:
      // A fixed picture, not a conversation: nothing of it is saved, nor added after it to the
      // conversation it replaces.
      stop_answer_stream(state);
      state.messages = mock_conversation();
      state.saved_chats.file.reset();
      state.scroll_offset = 0;
      state.screen = Screen::Chat;
      break;
    case Command::Kind::Chats:
      open_chats_screen(state);
      break;
    case Command::Kind::Ask:
      send_prompt(state, command.prompt);
      break;
  }
}

void poll_command_file(AppState& state) {
  const std::string path = command_file_path();
  auto file = read_command_file(path);
  if (const auto* skipped = std::get_if<CommandFile>(&file)) {
    if (*skipped == CommandFile::TooLarge) (void)::unlink(path.c_str());
    return;
  }
  const std::string& text = std::get<std::string>(file);
  if (!is_valid_utf8(text)) return;
  (void)::unlink(path.c_str());
  if (std::optional<Command> command = parse_command(text)) apply_command(state, *command);
}

}  // namespace zanli
