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
  constexpr auto SERVICE_DELAY = std::chrono::seconds(3);
  FakeHttpServer slow;
  slow.on("/", scripted(200, R"({"data":[]})", "application/json", SERVICE_DELAY));
  Daemon daemon;
  const auto started = std::chrono::steady_clock::now();
  auto first = std::async(std::launch::async, [&] {
    return daemon.get("/api/models?api_key=k&endpoint=" + slow.base_url());
  });
  ASSERT_TRUE(slow.wait_for_requests(1, std::chrono::seconds(60)));
  // The service has the first request, so its answer comes at least SERVICE_DELAY after
  // `started`; the status answer can only follow it.
  const Reply second = daemon.get("/api/status");
  const auto second_done = std::chrono::steady_clock::now();
  EXPECT_EQ(second.status, 200);
  EXPECT_GE(second_done - started, SERVICE_DELAY);
  EXPECT_EQ(first.get().status, 200);
}

}  // namespace
}  // namespace zanli::test
