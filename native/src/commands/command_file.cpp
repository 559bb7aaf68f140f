#include "commands/command_file.h"

#include <unistd.h>

#include <array>
#include <utility>

#include "app/app_state.h"
#include "config/overrides.h"
#include "conversation/conversation_state.h"
#include "conversation/fixed_conversations.h"
#include "files/files.h"
#include "screens/shared_actions.h"
#include "text/utf8.h"

namespace zanli {

namespace {

struct Word {
  std::string_view text;
  Command::Kind kind;
};
constexpr std::array<Word, 7> WORDS{{
    {"chat", Command::Kind::Chat},
    {"voice", Command::Kind::Voice},
    {"clear", Command::Kind::Clear},
    {"prompts", Command::Kind::Prompts},
    {"keyboard", Command::Kind::Keyboard},
    {"companion", Command::Kind::Companion},
    {"mock_chat", Command::Kind::MockChat},
}};
constexpr std::string_view ASK_PREFIX = "ask:";

}  // namespace

std::optional<Command> parse_command(std::string_view text) {
  const std::string_view command = trim(text);
  for (const Word& word : WORDS) {
    if (command == word.text) return Command{word.kind, {}};
  }
  if (starts_with(command, ASK_PREFIX)) {
    return Command{Command::Kind::Ask, std::string(command.substr(ASK_PREFIX.size()))};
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
      state.messages.clear();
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
      state.messages = mock_conversation();
      state.scroll_offset = 0;
      state.screen = Screen::Chat;
      break;
    case Command::Kind::Ask:
      send_prompt(state, command.prompt);
      break;
  }
}

void poll_command_file(AppState& state) {
  const std::string path = tmp_path("zanli_ai_cmd");
  std::optional<std::string> text = read_file(path);
  if (!text || !is_valid_utf8(*text)) return;
  (void)::unlink(path.c_str());
  if (std::optional<Command> command = parse_command(*text)) apply_command(state, *command);
}

}  // namespace zanli
