// The saved conversation killed with SIGKILL at random moments while prompts and answers are
// appended: after every kill the file still loads, every entry the app had handed to the card
// before the kill is there in order, and the next run goes on in the same file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "config/chat_folder.h"
#include "conversation/conversation_state.h"
#include "conversation/saved_chat.h"
#include "files/files.h"
#include "proof/proof_support.h"
#include "saved_chats/chat_library.h"
#include "state/app_state.h"
#include "support/random_seed.h"

namespace zanli::test {
namespace {

std::string entry_text(std::size_t i) {
  // Long enough that a line takes a few blocks, with text of several scripts.
  return "entry " + std::to_string(i) + " " + std::string(i % 7 * 300, 'x') +
         " Trả lời ✓ 🤖";
}

// A forked copy of the test: restores the last conversation and adds prompts and answers to it
// until it is killed, telling the parent over `done` which entry the card has taken.
[[noreturn]] void append_until_killed(int done) {
  AppState state;
  state.settings = default_settings();
  start_saved_chats(state, chats_folder_path());
  restore_last_chat(state);
  for (;;) {
    const std::size_t i = state.messages.size();
    if (i % 2 == 0) {
      append_message(state, "user", entry_text(i));
    } else {
      append_answer(state, entry_text(i), i % 3 == 0 ? "(stopped)" : "");
    }
    if (!state.saved_chats.writer->finish(std::chrono::seconds(30))) ::_exit(3);
    const std::uint64_t acknowledged = i;
    if (::write(done, &acknowledged, sizeof acknowledged) != sizeof acknowledged) ::_exit(4);
  }
}

TEST(ChatsKill, EveryEntryTakenBeforeAKillIsReadableAfterIt) {
  ::signal(SIGPIPE, SIG_IGN);
  IsolatedEnvironment env;
  const std::string folder = chats_folder_path();
  const long kills = env_number("ZANLI_PROOF_CHAT_KILLS", 80);
  const unsigned seed = test_seed();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 150000);
  std::size_t entries_before = 0;
  int torn = 0;

  for (long kill = 0; kill < kills; ++kill) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      append_until_killed(pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill " << kill;
    // The last entry the child knew to be on the card.
    std::optional<std::uint64_t> acknowledged;
    std::uint64_t value = 0;
    while (::read(pipe_fds[0], &value, sizeof value) == sizeof value) acknowledged = value;
    ::close(pipe_fds[0]);

    const auto files = list_chat_files(folder);
    ASSERT_TRUE(files);
    if (files->empty()) {
      ASSERT_FALSE(acknowledged) << "kill " << kill;
      continue;
    }
    ASSERT_EQ(files->size(), 1u) << "every run goes on in the same file, kill " << kill;
    const std::string text = read_file(folder + "/" + files->front().name).value();
    if (!text.empty() && text.back() != '\n') ++torn;
    const Result<LoadedChat> chat = parse_chat_file(text);
    ASSERT_TRUE(chat) << "kill " << kill << ": " << chat.error();
    const std::vector<ChatMessage>& messages = chat->messages;
    if (acknowledged) {
      ASSERT_GT(messages.size(), *acknowledged) << "kill " << kill;
    }
    ASSERT_GE(messages.size(), entries_before) << "kill " << kill;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      ASSERT_EQ(messages[i].content.substr(0, entry_text(i).size()), entry_text(i))
          << "kill " << kill << ", entry " << i;
      ASSERT_EQ(messages[i].role, i % 2 == 0 ? "user" : "assistant") << "entry " << i;
      if (i % 2 == 1 && i % 3 == 0) {
        ASSERT_EQ(messages[i].said_bytes, entry_text(i).size()) << "entry " << i;
      }
    }
    entries_before = messages.size();
  }
  RecordProperty("entries", static_cast<int>(entries_before));
  RecordProperty("torn_last_lines", torn);
  EXPECT_GT(entries_before, 0u) << "no kill came after an entry was written";
}

}  // namespace
}  // namespace zanli::test
