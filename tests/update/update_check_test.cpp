/*
 * Drives check_for_update against two loopback servers, the update server and the companion
 * daemon, whose URLs reach it through variables set in an IsolatedEnvironment. The server is asked
 * first. The daemon is asked only when the server can't be reached or answers with an empty body;
 * a non-empty body that won't parse fails the check without fallback. The log on stdout is
 * captured to check the [OTA] lines, and request counts show which endpoint was asked.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/fake_http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "update/update_check.h"

namespace zanli {
namespace {

using test::FakeHttpServer;
using test::IsolatedEnvironment;
using test::ScriptedResponse;

// Builds a scripted answer with JSON as the default content type.
ScriptedResponse reply(int status, std::string body,
                       std::string content_type = "application/json") {
  ScriptedResponse r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

// Only the version varies; a check never requests the download URL.
std::string manifest_json(const std::string& version) {
  return R"({"version":")" + version +
         R"(","name":"n","changelog":"c","download_url":"http://127.0.0.1:1/z.zip"})";
}

// The update server and the companion daemon as two loopback servers; a test that wants one
// of them unreachable points its URL at a port where nothing listens.
struct UpdateCheckTest : testing::Test {
  IsolatedEnvironment env;
  FakeHttpServer server;
  FakeHttpServer daemon;

  // Both endpoints are set through env, so their earlier values come back when the test ends.
  void SetUp() override {
    env.set("ZANLI_UPDATE_SERVER", server.base_url());
    env.set("ZANLI_LOCAL_MANIFEST_URL", daemon.base_url() + "/ota/zanli-ai.json");
  }
  // A second set of the same name still restores correctly, since env undoes its sets in reverse
  // order.
  void server_down() {
    env.set("ZANLI_UPDATE_SERVER",
            "http://127.0.0.1:" + std::to_string(test::free_loopback_port()));
  }
  void daemon_down() {
    env.set(
        "ZANLI_LOCAL_MANIFEST_URL",
        "http://127.0.0.1:" + std::to_string(test::free_loopback_port()) + "/ota/zanli-ai.json");
  }
};

TEST_F(UpdateCheckTest, NewerVersionOnServerIsAvailable) {
  server.on("/ota/zanli-ai.json", reply(200, manifest_json("1.2.10")));
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(result));
  EXPECT_EQ(std::get<UpdateAvailable>(result).manifest.version, "1.2.10");
  // The whole log is compared: the URL asked, then the found version beside the current one.
  EXPECT_EQ(out, "[OTA] Checking for updates from: " + server.base_url() +
                     "/ota/zanli-ai.json\n[OTA] Found new version: 1.2.10 (current: 1.2.3)\n");
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  // The daemon is not asked when the server answers.
  EXPECT_EQ(daemon.request_count(), 0u);
}

TEST_F(UpdateCheckTest, SameVersionWithLeadingVIsUpToDate) {
  // A leading "v" is ignored, so v1.2.3 equals the current version.
  server.on("/ota/zanli-ai.json", reply(200, manifest_json("v1.2.3")));
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::holds_alternative<UpdateUpToDate>(result));
  EXPECT_NE(out.find("[OTA] App is already up to date: 1.2.3\n"), std::string::npos);
}

TEST_F(UpdateCheckTest, ServerDownFallsBackToDaemon) {
  server_down();
  daemon.on("/ota/zanli-ai.json", reply(200, manifest_json("1.3")));
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(result));
  EXPECT_EQ(std::get<UpdateAvailable>(result).manifest.version, "1.3");
  EXPECT_NE(out.find("[OTA] Primary endpoint unreachable, checking fallback...\n"),
            std::string::npos);
  EXPECT_EQ(daemon.request_count(), 1u);
}

// A 200 with an empty body counts as no answer, so the daemon is asked, and its same-version
// manifest gives up to date.
TEST_F(UpdateCheckTest, EmptyBodyCountsAsUnreachable) {
  server.on("/ota/zanli-ai.json", reply(200, ""));
  daemon.on("/ota/zanli-ai.json", reply(200, manifest_json("1.2.3")));
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::holds_alternative<UpdateUpToDate>(result));
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ(daemon.request_count(), 1u);
}

// A non-empty body that fails to parse, here an error page with status 502, ends the check as
// invalid, and the daemon is never asked.
TEST_F(UpdateCheckTest, HtmlErrorPageIsInvalidWithoutFallback) {
  server.on("/ota/zanli-ai.json", reply(502, "<html><body>Bad Gateway</body></html>", "text/html"));
  daemon.on("/ota/zanli-ai.json", reply(200, manifest_json("9.9")));
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, UpdateCheckResult{UpdateCheckFailed{std::string(INVALID_MANIFEST_MESSAGE)}});
  EXPECT_EQ(daemon.request_count(), 0u);
}

TEST_F(UpdateCheckTest, InvalidManifestFromDaemon) {
  server_down();
  // Only the version is given; a manifest without the other required fields is invalid.
  daemon.on("/ota/zanli-ai.json", reply(200, R"({"version":"2"})"));
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, UpdateCheckResult{UpdateCheckFailed{std::string(INVALID_MANIFEST_MESSAGE)}});
}

TEST_F(UpdateCheckTest, NeitherAnswersIsUnreachable) {
  server_down();
  daemon_down();
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, UpdateCheckResult{UpdateCheckFailed{std::string(UPDATE_UNREACHABLE_MESSAGE)}});
}

// PATH points at an empty folder, so curl cannot be started; that reads as unreachable, not as a
// separate error.
TEST_F(UpdateCheckTest, MissingCurlIsUnreachable) {
  test::TempDir empty_path;
  env.set("PATH", empty_path.path());
  testing::internal::CaptureStdout();
  auto result = check_for_update();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, UpdateCheckResult{UpdateCheckFailed{std::string(UPDATE_UNREACHABLE_MESSAGE)}});
}

}  // namespace
}  // namespace zanli

namespace zanli {
namespace {

// A manifest is a few hundred bytes: an endless answer is read only up to the cap and taken as
// no manifest, instead of being kept in memory whole.
TEST_F(UpdateCheckTest, AnEndlessManifestIsStoppedAtTheCap) {
  // 8 << 20 is 8,388,608 bytes of changelog, far past the 64 KiB cap; with no announced length,
  // the stop has to come while the body arrives.
  ScriptedResponse endless =
      reply(200, R"({"version":"9.0.0","name":"n","changelog":")" + std::string(8 << 20, 'x') +
                     R"(","download_url":"http://127.0.0.1:1/z"})");
  endless.unannounced_length = true;
  server.on("/ota/zanli-ai.json", endless);
  testing::internal::CaptureStdout();
  const auto result = check_for_update();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(std::holds_alternative<UpdateCheckFailed>(result));
  EXPECT_NE(out.find("[OTA] Update manifest longer than 64 KiB: stopped and ignored"),
            std::string::npos)
      << out.substr(0, 2000);
}

}  // namespace
}  // namespace zanli
