/*
 * Exercises POST /api/chats/delete-all against a chats folder under the app directory, filled with
 * a mix of entries. Only plain saved-chat files may go; folders, look-alike names, symlinks and
 * their targets must stay. A second test mounts a small read-only filesystem over the folder and
 * expects a 500 with the file still in place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "runner/runner_harness.h"
#include "support/required_suites.h"
#include "support/small_card.h"

namespace zanli::test {
namespace {

namespace fs = std::filesystem;

// Lists the names of the folder's direct entries, without recursing, so the set can be compared
// before and after deletion.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(ChatsApi, DeleteAllRemovesEverySavedChatAndNothingElse) {
  Daemon daemon;
  const std::string chats = daemon.app_dir() + "/chats";
  // Nothing saved yet: the folder does not even exist.
  EXPECT_EQ(daemon.post("/api/chats/delete-all", "{}").status, 200);

  // This folder's name begins like a chat file, but it must not be removed.
  fs::create_directories(chats + "/20261201-000000.jsonl.d");
  for (const char* name : {"20261201-101010.jsonl", "20261202-111111.jsonl", "notes.txt",
                           "20261203-121212.jsonl.tmp"}) {
    std::ofstream(chats + "/" + name) << "{\"version\":1}\n";
  }
  const std::string elsewhere = daemon.app_dir() + "/kept.txt";
  std::ofstream(elsewhere) << "not a chat";
  // A symlink under a chat's name that points outside the folder. Neither the link nor its target
  // may be deleted.
  fs::create_symlink(elsewhere, chats + "/20261204-131313.jsonl");
  const Reply reply = daemon.post("/api/chats/delete-all", "{}");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
  // A link under a chat's name is not followed; other files and folders stay.
  EXPECT_EQ(names_in(chats),
            (std::set<std::string>{"20261201-000000.jsonl.d", "notes.txt",
                                   "20261203-121212.jsonl.tmp", "20261204-131313.jsonl"}));
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_NE(daemon.program().output().find("[Runner] Deleted all saved chats\n"),
            std::string::npos);
  // Only POST deletes.
  std::ofstream(chats + "/20261205-141414.jsonl") << "{\"version\":1}\n";
  (void)daemon.get("/api/chats/delete-all");
  EXPECT_TRUE(fs::exists(chats + "/20261205-141414.jsonl"));
}

TEST(ChatsApi, ACardThatRefusesTheDeleteAnswers500) {
  Daemon daemon;
  const std::string chats = daemon.app_dir() + "/chats";
  fs::create_directories(chats);
  SmallCard card(chats);
  // Mounting needs privileges; without them the test is skipped unless the suite is required.
  if (!card.mounted()) ZANLI_SKIP_UNLESS_REQUIRED("no permission to mount a tmpfs");
  std::ofstream(chats + "/20261201-101010.jsonl") << "{\"version\":1}\n";
  // The chat is written before the mount is made read-only, so the delete is the step that fails.
  ASSERT_TRUE(card.make_read_only());
  const Reply reply = daemon.post("/api/chats/delete-all", "{}");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"Could not delete the chats"})");
  EXPECT_TRUE(fs::exists(chats + "/20261201-101010.jsonl"));
}

}  // namespace
}  // namespace zanli::test
