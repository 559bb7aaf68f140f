#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "net/local_ip.h"
#include "runner/runner_harness.h"
#include "support/fake_http_server.h"

namespace zanli::test {
namespace {

TEST(StatusApi, AnswersItsMembersInOrder) {
  Daemon daemon;
  const Reply reply = send_request(daemon.port(), "DELETE", "/api/status?verbose=1", "ignored");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  const std::string ip = discover_local_ip();
  const std::string port = std::to_string(daemon.port());
  const std::regex shape(
      R"re(\{"status":"running","version":"1\.2\.3","app":"zanli-ai",)re"
      R"re("uptime_secs":(\d+),"local_ip":"([^"]+)","port":(\d+),"companion_url":"([^"]+)"\})re");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(reply.body, parts, shape)) << reply.body;
  EXPECT_LE(std::stoi(parts[1]), 60);  // seconds since start-up, however slow the machine
  EXPECT_EQ(parts[2], ip);
  EXPECT_EQ(parts[3], port);
  EXPECT_EQ(parts[4], "http://" + ip + ":" + port);
}

// One handling thread: a request that waits for a slow service holds back a later one.
TEST(RequestLoop, AnswersOneRequestAtATimeInArrivalOrder) {
  FakeHttpServer slow;
  slow.on("/",
          scripted(200, R"({"data":[]})", "application/json", std::chrono::milliseconds(1500)));
  Daemon daemon;
  auto first = std::async(std::launch::async, [&] {
    const Reply reply = daemon.get("/api/models?api_key=k&endpoint=" + slow.base_url());
    return std::make_pair(reply, std::chrono::steady_clock::now());
  });
  ASSERT_TRUE(slow.wait_for_requests(1, std::chrono::seconds(60)));
  const Reply second = daemon.get("/api/status");
  const auto second_done = std::chrono::steady_clock::now();
  const auto [first_reply, first_done] = first.get();
  EXPECT_EQ(first_reply.status, 200);
  EXPECT_EQ(second.status, 200);
  EXPECT_LE(first_done, second_done);
}

}  // namespace
}  // namespace zanli::test
