#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "runner/runner_harness.h"

namespace zanli::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

TEST(AskApi, WritesThePromptAsTheCommandFile) {
  Daemon daemon;
  const std::string command = daemon.tmp_dir() + "/zanli_ai_cmd";
  const std::string prompt = "Xin chào! \"quoted\"\nsecond line";
  const Reply reply = daemon.post("/api/ask", json{{"prompt", prompt}}.dump());
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(read_text(command), "ask:" + prompt);
  // Only the command itself is left behind, no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(daemon.tmp_dir()), fs::directory_iterator()), 1);
}

TEST(AskApi, RefusesAnythingButAShortPrompt) {
  Daemon daemon;
  const std::vector<std::string> bodies{"",
                                        "not json",
                                        "[]",
                                        R"({"prompt":""})",
                                        R"({"prompt":42})",
                                        R"({"prompt":null})",
                                        R"({"text":"hi"})",
                                        json{{"prompt", std::string(8 * 1024 + 1, 'a')}}.dump()};
  for (const auto& body : bodies) {
    const Reply reply = daemon.post("/api/ask", body);
    EXPECT_EQ(reply.status, 400) << body.substr(0, 40);
    EXPECT_EQ(reply.body, R"({"error":"Invalid prompt"})");
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
  }
  EXPECT_FALSE(fs::exists(daemon.tmp_dir() + "/zanli_ai_cmd"));
  EXPECT_EQ(daemon.post("/api/ask", json{{"prompt", std::string(8 * 1024, 'a')}}.dump()).status,
            200);
}

TEST(AskApi, WaitsForTheAppToTakeTheLastCommandThenReportsBusy) {
  Daemon daemon;
  const std::string command = daemon.tmp_dir() + "/zanli_ai_cmd";
  daemon.root().write("tmp/zanli_ai_cmd", "ask:first");

  // Nobody takes the first command: busy, and the first command is kept.
  const Reply busy = daemon.post("/api/ask", R"({"prompt":"second"})");
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.body, R"({"error":"Console is busy"})");
  EXPECT_EQ(read_text(command), "ask:first");

  // The app takes it while the daemon waits: the new command goes in.
  std::thread app([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::remove(command);
  });
  const Reply taken = daemon.post("/api/ask", R"({"prompt":"second"})");
  app.join();
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(read_text(command), "ask:second");
}

// A page that fires prompts as fast as it can: an app taking every command at once still gets
// only one, and the refused ones are told when to come back.
TEST(AskApi, TakesOnePromptPerTwoSeconds) {
  Daemon daemon;
  const std::string command = daemon.tmp_dir() + "/zanli_ai_cmd";
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::thread app([&] {
    while (!done) {
      if (fs::exists(command)) {
        fs::remove(command);
        ++taken;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < 20; ++i) {
    replies.push_back(std::async(std::launch::async, [&daemon, i] {
      return daemon.post("/api/ask", json{{"prompt", "prompt " + std::to_string(i)}}.dump());
    }));
  }
  int accepted = 0;
  for (auto& pending : replies) {
    const Reply reply = pending.get();
    if (reply.status == 200) {
      ++accepted;
      continue;
    }
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(reply.body, R"({"error":"Too many prompts; wait a moment"})");
    EXPECT_EQ(reply.header("Retry-After"), "2");
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
  }
  EXPECT_EQ(accepted, 1);
  // Every answer is in, so no command comes after the one the app is about to take.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (taken == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(taken, 1);
  EXPECT_FALSE(fs::exists(command));

  // After the pause the next prompt goes through.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(daemon.post("/api/ask", R"({"prompt":"later"})").status, 200);
  done = true;
  app.join();
  EXPECT_NE(daemon.program().output().find("[Runner] Refused /api/ask"), std::string::npos);
}

}  // namespace
}  // namespace zanli::test
