// The chat file format on its own: what is written reads back as the same transcript, a torn
// last line or a damaged line is skipped, a file that is not a conversation is refused; titles,
// names and the limits of the folder.
#include <gtest/gtest.h>

#include "saved_chats/chat_file.h"
#include "saved_chats/chat_library.h"

namespace zanli::test {
namespace {

// Six entries covering quotes, line feeds, multi-byte text, an empty prompt and the three kinds of
// third value: the default, a byte count and std::string::npos. The cut-off answer keeps 9 because
// "Once upon" is nine bytes, so the blank line and the stop mark stay out of the history.
std::vector<ChatMessage> every_kind_of_entry() {
  return {
      {"user", "Hi \"there\"\nsecond line ✓"},
      {"assistant", "Hello! 🤖"},
      {"user", "Tell me more"},
      {"assistant", "Once upon\n\n(stopped)", 9},       // cut off, only the answer is history
      {"assistant", "[!] Request Failed: offline", 0},  // a notice, never sent
      {"user", "", std::string::npos},
  };
}

// One header line, then one entry line per message, all stamped with the same time, so the same
// messages always give the same text.
std::string written(const std::vector<ChatMessage>& messages) {
  std::string text = chat_header_line({"2026-12-18T14:05:09Z", "gemini", "gemini-3.8-flash"});
  for (const ChatMessage& m : messages) text += chat_entry_line(m, 1'800'000'000);
  return text;
}

// Comparing whole messages checks the third value too, so an npos or 0 that read back as anything
// else fails here.
TEST(ChatFile, WhatIsWrittenReadsBackAsTheSameTranscript) {
  const std::vector<ChatMessage> messages = every_kind_of_entry();
  const Result<LoadedChat> back = parse_chat_file(written(messages));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->messages, messages);
  EXPECT_EQ(back->skipped_lines, 0u);
  EXPECT_EQ(back->header.provider, "gemini");
  EXPECT_EQ(back->header.model, "gemini-3.8-flash");
  EXPECT_EQ(back->header.created, "2026-12-18T14:05:09Z");
}

// The unsent line names an entry by index, here 2, the third message; reading it sets only that
// entry's third value to 0.
TEST(ChatFile, AnUnsentMarkTakesAPromptOutOfTheHistory) {
  std::vector<ChatMessage> messages = every_kind_of_entry();
  const std::string text = written(messages) + chat_unsent_line(2);
  const Result<LoadedChat> back = parse_chat_file(text);
  ASSERT_TRUE(back);
  messages[2].said_bytes = 0;
  EXPECT_EQ(back->messages, messages);
}

// Each case adds one unreadable line after a valid transcript; the parse must still succeed, keep
// all six messages and count exactly one skipped line.
TEST(ChatFile, TornAndDamagedLinesAreSkippedAndEverythingElseIsKept) {
  const std::vector<ChatMessage> messages = every_kind_of_entry();
  const std::string whole = written(messages);
  // The torn cases take prefixes of this complete line, from one byte up to all but its final line
  // feed.
  const std::string last_line = chat_entry_line({"assistant", "lost"}, 0);
  struct Case {
    const char* what;
    std::string text;
    std::size_t skipped;
  };
  const Case cases[] = {
      // Every cut inside the last line: never shown, never fatal.
      {"torn after one byte", whole + last_line.substr(0, 1), 1},
      {"torn in the text", whole + last_line.substr(0, 20), 1},
      {"torn just before its line feed", whole + last_line.substr(0, last_line.size() - 1), 1},
      {"damaged line in the middle", whole + "{\"role\":\"user\",\"te\n" + "\n", 1},
      {"zero bytes of a cut", whole + std::string(7, '\0') + "\n", 1},
      {"a line of another shape", whole + "{\"role\":5,\"text\":\"x\"}\n", 1},
      {"an unsent mark past the end", whole + chat_unsent_line(99), 1},
  };
  for (const Case& c : cases) {
    const Result<LoadedChat> back = parse_chat_file(c.text);
    ASSERT_TRUE(back) << c.what << ": " << back.error();
    EXPECT_EQ(back->messages, messages) << c.what;
    EXPECT_EQ(back->skipped_lines, c.skipped) << c.what;
  }
}

// Unlike the lines skipped above, these fail as a whole: the first line decides, and without a
// readable header of the known version nothing is kept, even when an entry line follows.
TEST(ChatFile, AFileThatIsNotAConversationIsRefused) {
  const std::string header = chat_header_line({"", "gemini", "m"});
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"garbage", "\x89PNG\r\n\x1a\n garbage"},
      {"settings file", "{\n  \"provider\": \"gemini\"\n}"},
      {"torn header", header.substr(0, 10)},
      {"header of a later version", "{\"version\":2}\n" + chat_entry_line({"user", "x"}, 0)},
      {"an entry but no header", chat_entry_line({"user", "x"}, 0)},
  };
  for (const auto& [what, text] : cases) {
    EXPECT_FALSE(parse_chat_file(text)) << what;
  }
}

// Every occurrence of each listed key is replaced, repeats included; the second expectation shows
// that the empty entry and "short" change nothing.
TEST(ChatFile, KeysAreTakenOutOfTheText) {
  const std::vector<std::string> keys = {"AIwvTgCycaspDwb381", "", "short", "sk-proj-abcdefgh"};
  EXPECT_EQ(
      without_keys("my key is AIwvTgCycaspDwb381 and sk-proj-abcdefgh, AIwvTgCycaspDwb381", keys),
      "my key is [key removed] and [key removed], [key removed]");
  EXPECT_EQ(without_keys("short words stay", keys), "short words stay");
}

// The title comes from the first user entry with visible text, with runs of spaces and line feeds
// made one space and trimmed. Past 40 characters, not bytes, it is cut and gains "...": the
// Vietnamese prompt stops after "câu", its 40th character.
TEST(ChatLibrary, TitlesAreTheFirstPromptOnOneLineAndShort) {
  const std::pair<std::vector<ChatMessage>, std::string> cases[] = {
      {{{"assistant", "note", 0}, {"user", "  Best boss\n\ntactics  "}}, "Best boss tactics"},
      {{{"user", std::string(60, 'a')}}, std::string(40, 'a') + "..."},
      {{{"user", "Trả lời ngắn gọn bằng tiếng Việt cho câu hỏi này nhé bạn ơi"}},
       "Trả lời ngắn gọn bằng tiếng Việt cho câu..."},
      {{{"user", "   "}, {"user", "second"}}, "second"},
      {{{"assistant", "only a notice", 0}}, std::string(UNTITLED_CHAT)},
  };
  for (const auto& [messages, title] : cases) EXPECT_EQ(chat_title(messages), title);
  EXPECT_EQ(chat_date_text("20261218-140509.jsonl"), "2026-12-18 14:05");
}

// The zone is fixed so the expected names hold on any machine. A new name is the given time unless
// the newest name is not older; then it is one second after the newest, so 140509 becomes 140510.
TEST(ChatLibrary, NewNamesComeAfterTheNewestEvenWhenTheClockWentBack) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::time_t now = 1'797'602'709;  // 2026-12-18 14:05:09 UTC
  EXPECT_EQ(new_chat_file_name(now, std::nullopt), "20261218-140509.jsonl");
  EXPECT_EQ(new_chat_file_name(now, "20261218-140508.jsonl"), "20261218-140509.jsonl");
  EXPECT_EQ(new_chat_file_name(now, "20261218-140509.jsonl"), "20261218-140510.jsonl");
  // A console that booted with its clock at 1970 still names the next chat after the last.
  EXPECT_EQ(new_chat_file_name(0, "20261218-235959.jsonl"), "20261219-000000.jsonl");
  EXPECT_TRUE(is_chat_file_name(new_chat_file_name(now, std::nullopt)));
  // Only the full shape is accepted: five time digits or a path are refused.
  EXPECT_FALSE(is_chat_file_name("20261218-14050.jsonl"));
  EXPECT_FALSE(is_chat_file_name("../etc/passwd.jsonl"));
}

// Five 10-byte files, oldest first, go until both the count and the total size fit, skipping the
// kept one. At 35 bytes: 50 falls to 40 after f0 and 30 after f1. At zero limits all but the kept
// file go, though the limits stay unmet.
TEST(ChatLibrary, TheOldestGoFirstOnceOverEitherLimit) {
  std::vector<ChatFileEntry> files;
  for (int i = 0; i < 5; ++i) files.push_back({"f" + std::to_string(i), 10, 0});
  struct Case {
    std::size_t max_files;
    std::uint64_t max_bytes;
    std::string keep;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {5, 50, "", {}},
      {4, 50, "", {"f0"}},
      {2, 50, "", {"f0", "f1", "f2"}},
      {5, 35, "", {"f0", "f1"}},
      {3, 50, "f0", {"f1", "f2"}},  // the conversation being written stays
      {0, 0, "f4", {"f0", "f1", "f2", "f3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chats_over_limits(files, c.keep, c.max_files, c.max_bytes), c.removed)
        << c.max_files << " " << c.max_bytes;
  }
  EXPECT_EQ(MAX_SAVED_CHATS, 100u);
  EXPECT_EQ(MAX_SAVED_CHAT_BYTES, 16u * 1024 * 1024);
}

}  // namespace
}  // namespace zanli::test
