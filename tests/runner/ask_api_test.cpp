#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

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

// The handling thread serves every request in turn: an ask must not sit on it waiting for the
// app, or five of them hold a status request for seconds.
TEST(AskApi, ReportsBusyAtOnceWhileTheLastCommandIsThere) {
  Daemon daemon;
  const std::string command = daemon.tmp_dir() + "/zanli_ai_cmd";
  daemon.root().write("tmp/zanli_ai_cmd", "ask:first");

  std::vector<std::thread> phones;
  std::vector<Reply> busy(5);
  for (std::size_t i = 0; i < busy.size(); ++i) {
    phones.emplace_back([&, i] { busy[i] = daemon.post("/api/ask", R"({"prompt":"second"})"); });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto asked_at = std::chrono::steady_clock::now();
  EXPECT_EQ(daemon.get("/api/status").status, 200);
  // Waiting asks took at least a second each before the status could be answered.
  EXPECT_LT(std::chrono::steady_clock::now() - asked_at, std::chrono::seconds(3));
  for (auto& phone : phones) phone.join();
  for (const Reply& reply : busy) {
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, R"({"error":"Console is busy"})");
  }
  EXPECT_EQ(read_text(command), "ask:first");

  // Once the app took it, the next prompt goes in.
  fs::remove(command);
  const Reply taken = daemon.post("/api/ask", R"({"prompt":"second"})");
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
  // As many at once as one machine may have connections open.
  for (int i = 0; i < 8; ++i) {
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
