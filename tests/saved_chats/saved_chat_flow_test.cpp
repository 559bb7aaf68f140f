// The app's conversation on the card, in process: entries saved as they are added and restored
// at start, B and "clear" starting a new file, the Chats screen opening and deleting, the
// setting that turns saving off, a full or read-only card, a stuck card, the folder's limits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "app/apply_results.h"
#include "commands/command_file.h"
#include "config/chat_folder.h"
#include "conversation/conversation_state.h"
#include "conversation/saved_chat.h"
#include "files/files.h"
#include "screens/apply_button.h"
#include "state/app_state.h"
#include "support/required_suites.h"
#include "support/small_card.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

const std::string GEMINI_KEY = "AIzaSyFlowTestKey0123456789abcdefghij";
const std::string OPENAI_KEY = "sk-proj-flowTestKey0123456789";

// One app's state with its chat folder in an isolated app folder; `restart()` is the next run.
struct ChatApp {
  IsolatedEnvironment env;
  std::string folder = chats_folder_path();
  std::unique_ptr<AppState> state = fresh();

  std::unique_ptr<AppState> fresh(std::function<void()> hook = {}) const {
    auto s = std::make_unique<AppState>();
    s->settings = default_settings();
    s->settings.gemini_key = GEMINI_KEY;
    s->settings.openai_key = OPENAI_KEY;
    start_saved_chats(*s, folder, std::move(hook));
    return s;
  }
  AppState& app() { return *state; }

  // Waits for the card, then applies what the writer answered, as the run loop does.
  void settle() {
    ASSERT_TRUE(app().saved_chats.writer->finish(30s));
    while (auto reply = app().channels.chat_folder.try_receive()) {
      apply_chat_folder_reply(app(), std::move(*reply));
    }
  }
  void restart() {
    settle();
    state = fresh();
    restore_last_chat(app());
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    const auto listed = list_chat_files(folder);
    for (const ChatFileEntry& f : listed.value()) names.push_back(f.name);
    return names;
  }
  std::vector<ChatMessage> saved(const std::string& name) const {
    const Result<LoadedChat> chat = parse_chat_file(read_file(folder + "/" + name).value());
    EXPECT_TRUE(chat) << chat.error();
    return chat ? chat->messages : std::vector<ChatMessage>{};
  }
  void press(ButtonCode code) { apply_button(app(), code); }
};

void a_short_conversation(AppState& s) {
  append_message(s, "user", "What is a save state?");
  append_answer(s, "A snapshot of the game.", "");
  append_message(s, "user", "And a cut one?");
  append_answer(s, "It stops", "(stopped)");
}

TEST(SavedChat, EveryEntryIsSavedAsItComesAndTheNextRunShowsItFromTheEnd) {
  ChatApp chat;
  a_short_conversation(chat.app());
  // A failed request: the note is saved, and its prompt leaves the history in the file too.
  append_message(chat.app(), "user", "Are you there?");
  ChatResult failed = ChatResult::failure("offline");
  failed.prompt = "Are you there?";
  apply_chat_result(chat.app(), failed);
  const std::vector<ChatMessage> shown = chat.app().messages;
  ASSERT_EQ(shown.size(), 6u);
  ASSERT_EQ(shown[4].said_bytes, 0u);
  chat.settle();
  ASSERT_EQ(chat.files().size(), 1u);
  EXPECT_EQ(chat.saved(chat.files()[0]), shown);

  chat.app().scroll_offset = 240;
  chat.restart();
  EXPECT_EQ(chat.app().messages, shown);
  EXPECT_EQ(chat.app().scroll_offset, 0);
  // The conversation goes on in the same file.
  append_message(chat.app(), "user", "Back again");
  chat.settle();
  ASSERT_EQ(chat.files().size(), 1u);
  EXPECT_EQ(chat.saved(chat.files()[0]).back().content, "Back again");
}

TEST(SavedChat, BAndClearStartANewFileAndKeepTheOldOne) {
  ChatApp chat;
  a_short_conversation(chat.app());
  chat.press(ButtonCode::B);
  EXPECT_TRUE(chat.app().messages.empty());
  append_message(chat.app(), "user", "A new topic");
  apply_command(chat.app(), *parse_command("clear"));
  EXPECT_TRUE(chat.app().messages.empty());
  append_message(chat.app(), "user", "A third topic");
  chat.settle();
  const std::vector<std::string> files = chat.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(chat.saved(files[0]).size(), 4u);
  EXPECT_EQ(chat.saved(files[1]), (std::vector<ChatMessage>{{"user", "A new topic"}}));
  EXPECT_EQ(chat.saved(files[2]), (std::vector<ChatMessage>{{"user", "A third topic"}}));
  chat.restart();
  EXPECT_EQ(chat.app().messages, (std::vector<ChatMessage>{{"user", "A third topic"}}));
}

TEST(SavedChat, WithSaveChatsOffNothingIsWrittenOrRestored) {
  ChatApp chat;
  append_message(chat.app(), "user", "kept");
  chat.settle();
  chat.state = chat.fresh();
  chat.app().settings.save_chats = false;
  restore_last_chat(chat.app());
  EXPECT_TRUE(chat.app().messages.empty());
  a_short_conversation(chat.app());
  chat.press(ButtonCode::B);
  append_message(chat.app(), "user", "again");
  chat.settle();
  ASSERT_EQ(chat.files().size(), 1u);
  EXPECT_EQ(chat.saved(chat.files()[0]), (std::vector<ChatMessage>{{"user", "kept"}}));
}

TEST(SavedChat, NoKeyReachesAnyChatFile) {
  ChatApp chat;
  chat.app().settings.api_key = GEMINI_KEY;
  append_message(chat.app(), "user", "my key is " + GEMINI_KEY + " and " + OPENAI_KEY);
  append_answer(chat.app(), "Never share " + OPENAI_KEY, "");
  append_app_note(chat.app(), "[!] Request Failed: key " + GEMINI_KEY);
  chat.settle();
  const std::string text = read_file(chat.folder + "/" + chat.files().at(0)).value();
  EXPECT_EQ(text.find(GEMINI_KEY), std::string::npos) << text;
  EXPECT_EQ(text.find(OPENAI_KEY), std::string::npos) << text;
  EXPECT_EQ(text.find("AIzaSyFlow"), std::string::npos) << text;
  EXPECT_NE(text.find("my key is [key removed]"), std::string::npos) << text;
}

TEST(SavedChat, AFileThatCannotBeReadIsSkippedWithOneLine) {
  ChatApp chat;
  append_message(chat.app(), "user", "the good one");
  chat.settle();
  // Newer than the good one: garbage, and a conversation whose last line was torn.
  (void)write_file(chat.folder + "/29990101-000000.jsonl", "\x01\x02 not json at all");
  // Met by the restore, then by the Chats screen's list: one line all the same.
  testing::internal::CaptureStdout();
  chat.restart();
  apply_button(chat.app(), ButtonCode::L2);
  chat.settle();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chat.app().messages, (std::vector<ChatMessage>{{"user", "the good one"}}));
  EXPECT_EQ(chat.app().saved_chats.view.chats.size(), 1u);
  EXPECT_EQ(output,
            "[Chats] Skipped the saved chat 29990101-000000.jsonl: the first line is not a chat "
            "header\n");

  (void)write_file(chat.folder + "/29990101-000000.jsonl",
                   chat_header_line({"", "gemini", "m"}) + chat_entry_line({"user", "torn"}, 0) +
                       "{\"role\":\"assis");
  chat.restart();
  EXPECT_EQ(chat.app().messages, (std::vector<ChatMessage>{{"user", "torn"}}));
  // The next line starts on a line of its own; the torn one stays unreadable alone.
  append_message(chat.app(), "user", "after the cut");
  chat.settle();
  EXPECT_EQ(chat.saved("29990101-000000.jsonl"),
            (std::vector<ChatMessage>{{"user", "torn"}, {"user", "after the cut"}}));
}

TEST(SavedChat, AFullOrReadOnlyCardShowsOneNoticeAndTheAppGoesOn) {
  for (const bool read_only : {false, true}) {
    ChatApp chat;
    ASSERT_EQ(::mkdir(chat.folder.c_str(), 0700), 0);
    SmallCard card(chat.folder);
    if (!card.mounted()) ZANLI_SKIP_UNLESS_REQUIRED("no permission to mount a tmpfs");
    if (read_only) {
      ASSERT_TRUE(card.make_read_only());
    } else {
      card.fill_blocks();
    }
    testing::internal::CaptureStdout();
    a_short_conversation(chat.app());
    chat.settle();
    append_message(chat.app(), "user", "still talking");
    chat.settle();
    const std::string output = testing::internal::GetCapturedStdout();
    const auto& messages = chat.app().messages;
    ASSERT_EQ(messages.size(), 6u) << read_only;
    EXPECT_EQ(messages[4].content, CHATS_NOT_SAVED_NOTE) << read_only;
    EXPECT_EQ(messages[4].said_bytes, 0u);
    EXPECT_EQ(messages[5].content, "still talking");
    EXPECT_NE(output.find("[Chats] Could not save the chat"), std::string::npos) << output;
    EXPECT_EQ(output.find("[Chats]"), output.rfind("[Chats]")) << "one line: " << output;
  }
}

TEST(SavedChat, ACardThatHangsHoldsUpNoFrame) {
  ChatApp chat;
  std::mutex mutex;
  std::condition_variable changed;
  bool card_free = false;
  chat.state = chat.fresh([&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return card_free; });
  });
  // The loop adds entries and runs on while the card answers nothing at all.
  for (int i = 0; i < 20; ++i) append_message(chat.app(), "user", "entry " + std::to_string(i));
  apply_button(chat.app(), ButtonCode::L2);
  EXPECT_EQ(chat.app().screen, Screen::Chats);
  EXPECT_FALSE(chat.app().saved_chats.view.listed);
  EXPECT_FALSE(chat.app().saved_chats.writer->finish(50ms));
  {
    std::lock_guard lock(mutex);
    card_free = true;
  }
  changed.notify_all();
  chat.settle();
  ASSERT_EQ(chat.files().size(), 1u);
  EXPECT_EQ(chat.saved(chat.files()[0]).size(), 20u);
  EXPECT_TRUE(chat.app().saved_chats.view.listed);
}

TEST(SavedChat, TheFolderKeepsAHundredChatsAndSixteenMebibytesOldestFirst) {
  ChatApp chat;
  ASSERT_EQ(::mkdir(chat.folder.c_str(), 0700), 0);
  const std::string header = chat_header_line({"", "gemini", "m"});
  std::vector<std::string> names;
  for (int i = 0; i < 103; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "20260101-%06d.jsonl", i);
    names.push_back(name);
    ASSERT_TRUE(write_file(chat.folder + "/" + name, header));
  }
  chat.state = chat.fresh();
  chat.settle();
  std::vector<std::string> files = chat.files();
  ASSERT_EQ(files.size(), 100u);
  EXPECT_EQ(files.front(), names[3]);

  // Three big conversations (sparse files: only their size counts): together over 16 MiB, so
  // with the next chat every small one and then the oldest big one go.
  const std::vector<std::string> big = {"20260102-000000.jsonl", "20260102-000001.jsonl",
                                        "20260102-000002.jsonl"};
  for (const std::string& name : big) {
    const int fd = ::open((chat.folder + "/" + name).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(::ftruncate(fd, 7 * 1024 * 1024), 0);
    ::close(fd);
  }
  append_message(chat.app(), "user", "a new chat");
  chat.settle();
  EXPECT_EQ(chat.files(), (std::vector<std::string>{big[1], big[2], *chat.app().saved_chats.file}));
}

TEST(SavedChat, TheChatsScreenListsOpensAndDeletes) {
  ChatApp chat;
  for (const char* topic : {"first topic", "second topic", "third topic"}) {
    append_message(chat.app(), "user", topic);
    append_answer(chat.app(), std::string("about the ") + topic, "");
    chat.press(ButtonCode::B);
  }
  append_message(chat.app(), "user", "fourth topic");
  chat.settle();
  const std::vector<std::string> files = chat.files();
  ASSERT_EQ(files.size(), 4u);

  // L2 on the chat screen opens it; newest first, with title, date and count.
  chat.press(ButtonCode::L2);
  ASSERT_EQ(chat.app().screen, Screen::Chats);
  chat.settle();
  const ChatsScreenView& view = chat.app().saved_chats.view;
  ASSERT_TRUE(view.listed);
  ASSERT_EQ(view.chats.size(), 4u);
  EXPECT_EQ(view.chats[0].title, "fourth topic");
  EXPECT_EQ(view.chats[0].entries, 1u);
  EXPECT_EQ(view.chats[1].title, "third topic");
  EXPECT_EQ(view.chats[1].entries, 2u);
  EXPECT_EQ(view.chats[3].date, chat_date_text(files[0]));

  // A opens one: it becomes the transcript, as it was, and goes on in its own file.
  chat.press(ButtonCode::Down);
  chat.press(ButtonCode::Down);
  chat.press(ButtonCode::A);
  chat.settle();
  EXPECT_EQ(chat.app().screen, Screen::Chat);
  EXPECT_EQ(chat.app().messages, chat.saved(files[1]));
  append_message(chat.app(), "user", "more on the second");
  chat.settle();
  EXPECT_EQ(chat.saved(files[1]).back().content, "more on the second");

  // X asks first; B keeps it; X twice deletes it. The open one leaves the transcript with it.
  apply_command(chat.app(), *parse_command("chats"));
  chat.settle();
  ASSERT_EQ(view.chats[2].name, files[1]);
  EXPECT_EQ(view.selected, 2u) << "the row it was on";
  chat.press(ButtonCode::X);
  EXPECT_TRUE(view.confirming_delete);
  chat.press(ButtonCode::B);
  EXPECT_FALSE(view.confirming_delete);
  EXPECT_EQ(chat.app().screen, Screen::Chats);
  chat.press(ButtonCode::X);
  chat.press(ButtonCode::X);
  chat.settle();
  EXPECT_EQ(chat.files(), (std::vector<std::string>{files[0], files[2], files[3]}));
  EXPECT_EQ(view.chats.size(), 3u);
  EXPECT_TRUE(chat.app().messages.empty());
  chat.press(ButtonCode::B);
  EXPECT_EQ(chat.app().screen, Screen::Chat);
}

}  // namespace
}  // namespace zanli::test
