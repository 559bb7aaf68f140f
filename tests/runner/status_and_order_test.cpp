#include <gtest/gtest.h>

#include <cstdlib>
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

long status_kb(RunningProgram& program, const std::string& field) {
  const std::string status = read_text("/proc/" + std::to_string(program.pid()) + "/status");
  const auto at = status.find(field + ":");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + field.size() + 1);
}

// A listing that the service holds for seconds runs beside the handling thread: status and
// settings keep being answered, and a second slow request is turned away at once instead of
// queueing behind the first.
TEST(RequestLoop, SlowWorkRunsBesideTheHandlingThread) {
  constexpr auto SERVICE_DELAY = std::chrono::seconds(5);
  FakeHttpServer slow;
  slow.on("/", scripted(200, R"({"data":[{"id":"gpt-4o"}]})", "application/json", SERVICE_DELAY));
  Daemon::Setup setup;
  setup.env = {{"ZANLI_OPENAI_BASE_URL", slow.base_url() + "/v1"}};
  Daemon daemon(setup);
  auto listing = std::async(std::launch::async,
                            [&] { return daemon.get("/api/models?provider=openai&api_key=k"); });
  ASSERT_TRUE(slow.wait_for_requests(1, std::chrono::seconds(60)));

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(daemon.get("/api/status").status, 200);
  EXPECT_EQ(daemon.get("/api/settings").status, 200);
  EXPECT_EQ(daemon.post("/api/settings", R"({"theme":"light"})").status, 200);
  for (const std::string target : {"/api/models", "/api/ota/check", "/api/key-check"}) {
    const Reply busy = daemon.get(target);
    EXPECT_EQ(busy.status, 503) << target;
    EXPECT_EQ(busy.body, R"({"error":"Console is busy"})") << target;
    EXPECT_EQ(busy.header("Content-Type"), "application/json");
  }
  const Reply busy_apply = daemon.post("/api/ota/apply", "");
  EXPECT_EQ(busy_apply.status, 503);
  const auto answered = std::chrono::steady_clock::now();
  // All of that came back while the service still held the listing: nothing waited for it.
  EXPECT_EQ(listing.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_LT(answered - asked, SERVICE_DELAY);
  RecordProperty(
      "answers_while_busy_ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked).count()));
  EXPECT_EQ(slow.request_count(), 1u);

  const Reply listed = listing.get();
  EXPECT_EQ(listed.status, 200);
  EXPECT_NE(listed.body.find(R"("models":["gpt-4o"])"), std::string::npos) << listed.body;
  // Free again once the answer is out.
  slow.on("/", scripted(200, R"({"data":[]})"));
  EXPECT_EQ(daemon.get("/api/models?provider=openai").status, 200);
  EXPECT_NE(daemon.program().output().find(
                "[Runner] Refused /api/ota/apply: another slow request is running\n"),
            std::string::npos);
}

// A listing service that never stops talking: the daemon stops reading at 1 MiB, answers the
// empty list and keeps its memory.
TEST(RequestLoop, AnEndlessListingIsCutOffWithoutFillingTheMemory) {
  FakeHttpServer service;
  std::string huge = R"({"data":[)";
  while (huge.size() < 50 * 1024 * 1024) huge += R"({"id":"model-with-a-long-name-0123456789"},)";
  huge += R"({"id":"last"}]})";
  service.on("/", scripted(200, huge), true);
  Daemon::Setup setup;
  setup.env = {{"ZANLI_OPENAI_BASE_URL", service.base_url() + "/v1"}};
  Daemon daemon(setup);
  huge.clear();
  huge.shrink_to_fit();

  const long peak_before = status_kb(daemon.program(), "VmHWM");
  const Reply reply = daemon.get("/api/models?provider=openai&api_key=k");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"count":0,"endpoint":")" + service.base_url() +
                            R"(/v1","models":[],"provider":"openai","recommended":"gpt-4o-mini"})");
  const long growth = status_kb(daemon.program(), "VmHWM") - peak_before;
  RecordProperty("peak_growth_kb", static_cast<int>(growth));
  EXPECT_LT(growth, 16 * 1024);
  EXPECT_NE(daemon.program().output().find("[Runner] Model listing longer than 1024 KiB"),
            std::string::npos);
}

}  // namespace
}  // namespace zanli::test
