// The command file: parsing as a pure function, and each command applied by the running loop.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "commands/command_file.h"
#include "conversation/fixed_conversations.h"
#include "loop_fixture.h"

namespace zanli::test {
namespace {

using Kind = Command::Kind;

// The table pins parse_command: whitespace around the whole text is trimmed before a word is
// matched, words match only whole and in lower case, and "ask:" takes everything after the colon.
// A space right after the colon and inner newlines are kept, but trailing whitespace of the whole
// text is not; for example "  ask:two words \n" gives "two words". "ask:chat" stays an Ask, so the
// prefix wins over a screen word.
TEST(ParseCommand, WordsAreExactAndAskTakesTheRest) {
  const std::vector<std::pair<std::string, std::optional<Command>>> cases{
      {"chat", Command{Kind::Chat, ""}},
      {"voice", Command{Kind::Voice, ""}},
      {"clear", Command{Kind::Clear, ""}},
      {"prompts", Command{Kind::Prompts, ""}},
      {"keyboard", Command{Kind::Keyboard, ""}},
      {"companion", Command{Kind::Companion, ""}},
      {"mock_chat", Command{Kind::MockChat, ""}},
      {"  keyboard\n", Command{Kind::Keyboard, ""}},
      {"\tchat \r\n", Command{Kind::Chat, ""}},
      {"Keyboard", std::nullopt},
      {"keyboards", std::nullopt},
      {"key board", std::nullopt},
      {"", std::nullopt},
      {"ask", std::nullopt},
      {"as", std::nullopt},
      {"ASK:hi", std::nullopt},
      {"ask:hello", Command{Kind::Ask, "hello"}},
      {"ask: hello", Command{Kind::Ask, " hello"}},
      {"ask:", Command{Kind::Ask, ""}},
      {"  ask:two words \n", Command{Kind::Ask, "two words"}},
      {"ask:line one\nline two", Command{Kind::Ask, "line one\nline two"}},
      {"ask:chat", Command{Kind::Ask, "chat"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // Optionals compare equal only when both are empty or both hold equal commands, so a rejected
    // text must give nullopt and not some default Command.
    EXPECT_EQ(parse_command(text), expected);
  }
}

// The LoopTest fixture supplies the loop state, frame(), the command file helpers and the recorded
// jobs and recordings used below.
class CommandFileTest : public LoopTest {};

TEST_F(CommandFileTest, ScreenCommandsOpenTheirScreenAndTheFileIsConsumed) {
  const std::vector<std::pair<const char*, Screen>> cases{
      {"keyboard", Screen::Keyboard},     {"prompts", Screen::Presets},
      {"companion", Screen::QrLogin},     {"chat", Screen::Chat},
      {"  keyboard\n", Screen::Keyboard},
  };
  for (const auto& [text, screen] : cases) {
    SCOPED_TRACE(text);
    // Each case starts from the Update screen, which no command opens, so the expected screen can
    // only come from the command itself.
    state.screen = Screen::Update;
    write_command(text);
    frame();
    EXPECT_EQ(state.screen, screen);
    // A single frame is enough for the file to be read and deleted.
    EXPECT_FALSE(file_exists(command_path()));
  }
}

TEST_F(CommandFileTest, UnknownWordIsDeletedAndIgnored) {
  state.screen = Screen::Presets;
  write_command("Keyboard");
  frame();
  EXPECT_EQ(state.screen, Screen::Presets);
  EXPECT_FALSE(file_exists(command_path()));
}

TEST_F(CommandFileTest, NonUtf8FileStaysAndIsIgnored) {
  write_command("keyboard\xff");
  // Two frames show that the bytes are neither taken later nor removed; the screen stays on the
  // fixture's starting Chat.
  frame();
  frame();
  EXPECT_EQ(state.screen, Screen::Chat);
  EXPECT_EQ(read_file(command_path()), "keyboard\xff");
}

// Only a regular file is read; anything else at the path is left in place and ignored, and the
// frame goes on (a FIFO without a writer would otherwise block it).
TEST_F(CommandFileTest, WhatIsNotARegularFileStaysAndIsIgnored) {
  // The link target holds a valid command, so following the link would show up as the Keyboard
  // screen.
  std::filesystem::create_directories(env.tmp().file("target"));
  env.tmp().write("target/file", "keyboard");
  const std::vector<std::pair<const char*, std::function<int(const char*)>>> cases{
      {"fifo", [](const char* path) { return ::mkfifo(path, 0600); }},
      {"link to a command",
       [this](const char* path) { return ::symlink(env.tmp().file("target/file").c_str(), path); }},
      {"link to /dev/zero", [](const char* path) { return ::symlink("/dev/zero", path); }},
      {"folder", [](const char* path) { return ::mkdir(path, 0700); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(make(command_path().c_str()), 0);
    frame();
    frame();
    EXPECT_EQ(state.screen, Screen::Chat);
    // symlink_status does not follow links, so a link to /dev/zero or a dangling one still counts
    // as present.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(command_path())));
    // The path is cleared so that the next case's make call can create its own kind of entry
    // there.
    std::filesystem::remove(command_path());
  }
}

TEST_F(CommandFileTest, AFileOverTheLimitIsDeletedUnread) {
  const std::vector<std::pair<std::size_t, Screen>> cases{
      {MAX_COMMAND_FILE_BYTES, Screen::Keyboard},
      {MAX_COMMAND_FILE_BYTES + 1, Screen::Chat},
  };
  for (const auto& [size, screen] : cases) {
    SCOPED_TRACE(size);
    state.screen = Screen::Chat;
    // "keyboard" is 8 bytes, so padding with size minus 8 spaces makes the file exactly size
    // bytes. At the limit it is read, the trailing spaces are trimmed and Keyboard opens; one byte
    // over, it is deleted unread and the screen stays Chat.
    write_command("keyboard" + std::string(size - 8, ' '));
    frame();
    EXPECT_EQ(state.screen, screen);
    EXPECT_FALSE(file_exists(command_path()));
  }
}

TEST_F(CommandFileTest, ClearEmptiesTheTranscriptButKeepsScrollAndThinking) {
  state.messages = {{"user", "a"}, {"assistant", "b"}};
  state.scroll_offset = 120;
  state.thinking = true;
  state.screen = Screen::Keyboard;
  write_command("clear");
  frame();
  EXPECT_TRUE(state.messages.empty());
  EXPECT_EQ(state.scroll_offset, 120);
  EXPECT_TRUE(state.thinking);
  EXPECT_EQ(state.screen, Screen::Chat);

  // An answer arriving afterwards becomes the only entry.
  state.settings.voice_output = false;
  // A chat result sent through the channel after the clear is appended on the next frame, so it
  // becomes the sole message.
  state.channels.chat.sender().send(ChatResult::answer("late"));
  frame();
  EXPECT_EQ(state.messages, (std::vector<ChatMessage>{{"assistant", "late"}}));
}

TEST_F(CommandFileTest, MockChatReplacesTheTranscriptFromTheTop) {
  state.messages = {{"user", "a"}, {"assistant", "b"}, {"user", "c"}};
  state.scroll_offset = 600;
  state.screen = Screen::Presets;
  write_command("mock_chat");
  frame();
  EXPECT_EQ(state.messages, mock_conversation());
  EXPECT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.scroll_offset, 0);
  EXPECT_EQ(state.screen, Screen::Chat);
}

TEST_F(CommandFileTest, VoiceStartsDictationAndSpeechGoesOn) {
  // Speech already playing and a pending transcription set up the check that voice cancels the
  // transcription but leaves speech running.
  state.speech->speaking_flag = true;
  state.transcribing = true;
  write_command("voice");
  frame();
  // Exactly one recording is started, and it writes to the state's dictation file.
  EXPECT_EQ(recordings_started, (std::vector<std::string>{state.voice_wav_path}));
  ASSERT_TRUE(state.recording);
  EXPECT_FALSE(state.transcribing);
  EXPECT_EQ(state.screen, Screen::VoiceDictation);
  EXPECT_TRUE(state.speaking());
}

TEST_F(CommandFileTest, AskSendsEverythingAfterThePrefix) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"ask:hello", "hello"}, {"ask: hello", " hello"}, {"ask:", ""}};
  for (const auto& [text, prompt] : cases) {
    SCOPED_TRACE(text);
    state.screen = Screen::Keyboard;
    state.thinking = false;
    // A nonzero scroll offset shows that ask keeps the reader's place, unlike mock_chat.
    state.scroll_offset = 60;
    write_command(text);
    frame();
    EXPECT_EQ(state.messages.back(), (ChatMessage{"user", prompt}));
    EXPECT_TRUE(state.thinking);
    EXPECT_EQ(state.screen, Screen::Chat);
    EXPECT_EQ(state.scroll_offset, 60);
  }
  // Chat jobs run off the loop thread, so the test waits for all three and then sorts them,
  // because their order is not fixed; sorted, "" comes before " hello", which comes before
  // "hello".
  ASSERT_TRUE(wait_until([&] { return jobs.chats().size() == 3; }));
  std::vector<std::string> prompts;
  for (const ChatJobInput& input : jobs.chats()) prompts.push_back(input.prompt);
  std::sort(prompts.begin(), prompts.end());
  EXPECT_EQ(prompts, (std::vector<std::string>{"", " hello", "hello"}));
}

}  // namespace
}  // namespace zanli::test
