/*
 * Checks the key check in two ways. format_key_check is called directly to turn a ModelListing
 * into its JSON answer, and GET /api/key-check is sent through the daemon to fake HTTP servers
 * that environment variables put in place of each provider's built-in address. The tests check
 * which server is asked and with which key header, and how each error body maps to a reason:
 * invalid_key, service_disabled, region, unreachable or service_error.
 */
#include <gtest/gtest.h>

#include "api/key_check_api.h"
#include "runner/runner_harness.h"
#include "support/fake_http_server.h"

namespace zanli::test {
namespace {

TEST(KeyCheck, TellsWhatTheServiceSaid) {
  using runner::ModelListing;
  // Builds a ModelListing from its four fields; over_limit defaults to false, so only the last
  // case sets it.
  const auto listing = [](bool answered, int status, std::optional<std::vector<std::string>> models,
                          bool over_limit = false) {
    ModelListing result;
    result.answered = answered;
    result.http_status = status;
    result.models = std::move(models);
    result.over_limit = over_limit;
    return result;
  };
  // The expected mapping: 200 with a list gives ok and the model count; 400, 401 and 403 give
  // invalid_key, even when the 403 carries an empty list; no answer at all gives unreachable;
  // anything else, including 200 without a list or over_limit, gives service_error with the status
  // echoed.
  const std::vector<std::pair<ModelListing, std::string>> cases{
      {listing(true, 200, std::vector<std::string>{"a", "b", "c"}),
       R"({"ok":true,"provider":"gemini","models":3})"},
      {listing(true, 200, std::vector<std::string>{}),
       R"({"ok":true,"provider":"gemini","models":0})"},
      {listing(true, 400, std::nullopt), R"({"ok":false,"reason":"invalid_key"})"},
      {listing(true, 401, std::nullopt), R"({"ok":false,"reason":"invalid_key"})"},
      {listing(true, 403, std::vector<std::string>{}), R"({"ok":false,"reason":"invalid_key"})"},
      {listing(false, 0, std::nullopt), R"({"ok":false,"reason":"unreachable"})"},
      {listing(true, 429, std::nullopt), R"({"ok":false,"reason":"service_error","status":429})"},
      {listing(true, 500, std::nullopt), R"({"ok":false,"reason":"service_error","status":500})"},
      // A captive portal's page answers 200 but is no listing.
      {listing(true, 200, std::nullopt), R"({"ok":false,"reason":"service_error","status":200})"},
      {listing(true, 0, std::nullopt, true), R"({"ok":false,"reason":"service_error","status":0})"},
  };
  for (const auto& [result, answer] : cases) {
    EXPECT_EQ(runner::format_key_check("gemini", result), answer);
  }
}

// The stored key goes to the provider's built-in address only, never to the stored endpoint.
TEST(KeyCheck, AsksOnlyTheProvidersOwnAddressWithTheStoredKey) {
  FakeHttpServer openai;
  FakeHttpServer elsewhere;
  openai.on("/v1/models", scripted(200, R"({"data":[{"id":"gpt-4o-mini"},{"id":"gpt-4o"}]})"));
  // This server must see no request at all, even though the stored settings name it as the
  // endpoint.
  elsewhere.on("/", scripted(200, R"({"data":[]})"), true);
  Daemon::Setup setup;
  // The stored key has spaces around it, and the Authorization header below expects them trimmed.
  setup.settings_text = R"({"provider":"openai","openai_key":" sk-proj-stored ","model":"gpt-4o",)"
                        R"("endpoint":")" +
                        elsewhere.base_url() + R"("})";
  // The environment variable redirects the provider's built-in address to the fake server, so the
  // test can see what is sent there.
  setup.env = {{"ZANLI_OPENAI_BASE_URL", openai.base_url() + "/v1"}};
  Daemon daemon(setup);

  const Reply reply = daemon.get("/api/key-check");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body, R"({"ok":true,"provider":"openai","models":2})");
  ASSERT_EQ(openai.request_count(), 1u);
  EXPECT_EQ(openai.requests()[0].header("authorization"), "Bearer sk-proj-stored");
  EXPECT_EQ(elsewhere.request_count(), 0u);

  // Each later check gets the newly scripted answer for the same path.
  openai.on("/v1/models", scripted(401, R"({"error":{"message":"Incorrect API key"}})"));
  EXPECT_EQ(daemon.get("/api/key-check").body, R"({"ok":false,"reason":"invalid_key"})");
  // A valid key whose project has the API switched off is not called invalid.
  openai.on("/v1/models",
            scripted(403, R"([{"error":{"code":403,"message":"Generative Language API has not )"
                          R"(been used in project 1234 before or it is disabled.",)"
                          R"("status":"PERMISSION_DENIED","details":[{"@type":)"
                          R"("type.googleapis.com/google.rpc.ErrorInfo",)"
                          R"("reason":"SERVICE_DISABLED","domain":"googleapis.com"}]}}])"));
  EXPECT_EQ(daemon.get("/api/key-check").body, R"({"ok":false,"reason":"service_disabled"})");
  // Where the service is not offered, the key is not to blame.
  openai.on("/v1/models",
            scripted(403, R"({"error":{"code":"unsupported_country_region_territory",)"
                          R"("message":"Country, region, or territory not supported",)"
                          R"("param":null,"type":"request_forbidden"}})"));
  EXPECT_EQ(daemon.get("/api/key-check").body, R"({"ok":false,"reason":"region"})");
  // Only GET: another method is a page lookup.
  EXPECT_EQ(daemon.post("/api/key-check", "").header("Content-Type"), "text/html; charset=utf-8");
}

// Gemini's key check goes through its native listing, which answers a region block in its own
// shape.
TEST(KeyCheck, AGeminiRegionBlockIsNamedAsSuch) {
  FakeHttpServer gemini;
  // The two answers on the same path are used in order: first the 400 location refusal, then a
  // one-model listing, as the next two checks show.
  gemini.on("/v1beta/models",
            scripted(400, R"({"error":{"code":400,"message":"User location is not supported for )"
                          R"(the API use.","status":"FAILED_PRECONDITION"}})"));
  gemini.on("/v1beta/models",
            scripted(200, R"({"models":[{"name":"models/gemini-4.1-flash",)"
                          R"("supportedGenerationMethods":["generateContent"]}]})"));
  Daemon::Setup setup;
  setup.settings_text = R"({"provider":"gemini","gemini_key":"AIzaSyKEY"})";
  // The fake server stands in for the API root, and the listing path /v1beta/models is appended to
  // it.
  setup.env = {{"ZANLI_GEMINI_API_ROOT", gemini.base_url()}};
  Daemon daemon(setup);

  EXPECT_EQ(daemon.get("/api/key-check").body, R"({"ok":false,"reason":"region"})");
  EXPECT_EQ(daemon.get("/api/key-check").body, R"({"ok":true,"provider":"gemini","models":1})");
  ASSERT_EQ(gemini.request_count(), 2u);
  EXPECT_EQ(gemini.requests()[0].path(), "/v1beta/models");
  // The Gemini key travels in the x-goog-api-key header.
  EXPECT_EQ(gemini.requests()[0].header("x-goog-api-key"), "AIzaSyKEY");
}

}  // namespace
}  // namespace zanli::test
