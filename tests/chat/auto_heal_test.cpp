#include "chat/auto_heal.h"

#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "errors/classify_error.h"
#include "files/files.h"
#include "support/process.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

const std::string NOT_FOUND = gemini_error(404, "models/gemini-3.7-flash is not found for API");

class AutoHealTest : public ChatTest {
 protected:
  ChatResult heal(const AiSettings& settings) {
    return chat_with_auto_heal(
        settings, {{"user", "hello"}}, "hello",
        [this](const std::string& model) { healed_models.push_back(model); }, options);
  }

  // The last model handed to the run loop.
  std::string saved_model() const {
    return healed_models.empty() ? "<none>" : healed_models.back();
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> result;
    for (const auto& request : server.requests()) result.push_back(request.path());
    return result;
  }

  std::vector<std::string> healed_models;
};

TEST_F(AutoHealTest, FailureThatIsNoModelErrorIsReturnedAtOnce) {
  server.on("/", json_answer(gemini_error(429, "Rate limit exceeded")), /*repeat=*/true);
  const ChatResult result = heal(gemini_settings("gemini-3.7-flash"));
  // Gemini's 429 is its free tier's limit.
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.text.starts_with("⚠️ Gemini free-tier limit reached")) << result.text;
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(progress_lines().empty());
  EXPECT_TRUE(healed_models.empty());
}

TEST_F(AutoHealTest, AnswerIsReturnedUntouched) {
  server.on("/", json_answer(gemini_text_answer("hi")));
  EXPECT_EQ(heal(gemini_settings("gemini-3.7-flash")), ChatResult::answer("hi"));
  EXPECT_TRUE(healed_models.empty());
}

TEST_F(AutoHealTest, RetiredGeminiModelIsUpgradedSavedAndRetried) {
  server.on("/v1beta/models/", json_answer(NOT_FOUND));
  server.on("/v1beta/models/", json_answer(NOT_FOUND));
  server.on("/v1beta/models/", json_answer(NOT_FOUND));
  server.on("/v1beta/models/", json_answer(gemini_text_answer("healed")));
  AiSettings settings = gemini_settings("gemini-3.7-flash");
  settings.voice_lang = "vi";

  const ChatResult result = heal(settings);

  EXPECT_EQ(result, ChatResult::answer("healed"));
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"/v1beta/models/gemini-3.7-flash:generateContent",
                                      "/v1beta/models/gemini-3.8-flash:generateContent",
                                      "/v1beta/models/gemini-3.5-flash-lite:generateContent",
                                      "/v1beta/models/gemini-3.8-flash:generateContent"}));
  const auto lines = progress_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "[Gemini] Model gemini-3.7-flash unavailable (code: 404), trying fallback...\n");
  EXPECT_EQ(lines[3],
            "[Auto-Heal] Gemini model 'gemini-3.7-flash' deprecated, auto-upgrading to "
            "gemini-3.8-flash\n");
  // Only the model goes to the run loop, which saves it into the settings current then.
  EXPECT_EQ(healed_models, std::vector<std::string>{"gemini-3.8-flash"});
}

TEST_F(AutoHealTest, DefaultGeminiModelMigratesThroughTheCompatibleListing) {
  server.on("/v1beta/models/", json_answer(NOT_FOUND), /*repeat=*/true);
  server.on("/v1beta/openai/models",
            json_answer(R"({"object":"list","data":[{"id":"models/embedding-001"},)"
                        R"({"id":"models/gemini-3.9-flash"},{"id":"models/gemini-3.7-flash"}]})"));

  const ChatResult result = heal(gemini_settings("gemini-3.8-flash"));

  // The retry with the listed name still fails, so the user sees the first failure.
  EXPECT_EQ(result, ChatResult::failure("models/gemini-3.7-flash is not found for API"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 7u);
  const RecordedRequest& listing = requests[3];
  EXPECT_EQ(listing.method, "GET");
  EXPECT_EQ(listing.target, "/v1beta/openai/models");
  EXPECT_EQ(listing.header("authorization"), "Bearer AIzaSyTESTKEY123");
  const auto lines = progress_lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3],
            "[Auto-Heal] Model error detected: 'models/gemini-3.7-flash is not found for API'. "
            "Querying /models for replacements...\n");
  EXPECT_EQ(lines[4],
            "[Auto-Heal] Auto-migrating model from 'gemini-3.8-flash' -> "
            "'gemini-3.7-flash'\n");
  // Listed ids lose their "models/" prefix, so the preferred names match exactly.
  EXPECT_EQ(saved_model(), "gemini-3.7-flash");
}

TEST_F(AutoHealTest, OpenAiMigratesToTheBestListedModel) {
  server.on("/v1/chat/completions",
            json_answer(R"({"error":{"message":"The model `gpt-3.5` has been deprecated"}})"));
  server.on("/v1/models",
            json_answer(R"({"data":[{"id":"gpt-4"},{"id":"gpt-4o"},{"id":"whisper-1"}]})"));
  server.on("/v1/chat/completions", json_answer(openai_text_answer("from gpt-4o")));

  EXPECT_EQ(heal(openai_settings("gpt-3.5")), ChatResult::answer("from gpt-4o"));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].header("authorization"), "Bearer sk-testkey-456");
  EXPECT_NE(requests[2].body.find(R"("model":"gpt-4o")"), std::string::npos);
  EXPECT_EQ(saved_model(), "gpt-4o");
  EXPECT_EQ(progress_lines().back(),
            "[Auto-Heal] Auto-migrating model from 'gpt-3.5' -> 'gpt-4o'\n");
}

TEST_F(AutoHealTest, NoRetryWhenTheChoiceIsTheStoredModelOrTheListingFails) {
  const std::string retired = R"({"error":{"message":"model_not_found"}})";
  struct Case {
    std::string name;
    std::string listing;
    std::chrono::milliseconds listing_delay;
  };
  const std::vector<Case> cases = {
      {"listing lacks both preferences", R"({"data":[{"id":"o1"}]})", 0ms},
      {"listing is empty", R"({"data":[]})", 0ms},
      {"listing is not JSON", "Not Found", 0ms},
      {"listing times out", R"({"data":[{"id":"gpt-4o"}]})", 20s},
  };
  options.model_list_limits = {5s, 500ms};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer fake;
    env.set("ZANLI_OPENAI_BASE_URL", fake.base_url() + "/v1");
    fake.on("/v1/chat/completions", json_answer(retired), /*repeat=*/true);
    ScriptedResponse listing = json_answer(c.listing);
    listing.delay = c.listing_delay;
    fake.on("/v1/models", listing);
    progress.clear();

    EXPECT_EQ(heal(openai_settings("gpt-4o-mini")), ChatResult::failure("model_not_found"));
    EXPECT_EQ(fake.request_count(), 2u);
    EXPECT_EQ(progress_lines(),
              std::vector<std::string>{"[Auto-Heal] Model error detected: 'model_not_found'. "
                                       "Querying /models for replacements...\n"});
    EXPECT_TRUE(healed_models.empty());
  }
}

TEST_F(AutoHealTest, FailedRetryAfterMigrationKeepsTheNewModelAndShowsTheFirstFailure) {
  server.on("/v1/chat/completions",
            json_answer(R"({"error":{"message":"The model `gpt-x` does not exist"}})"));
  server.on("/v1/models", json_answer(R"({"data":[{"id":"gpt-4o-mini"}]})"));
  server.on("/v1/chat/completions", json_answer(R"({"error":{"message":"Rate limit"}})"));

  EXPECT_EQ(heal(openai_settings("gpt-x")),
            ChatResult::failure("The model `gpt-x` does not exist"));
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_EQ(saved_model(), "gpt-4o-mini");
}

TEST_F(AutoHealTest, ListModelsReadsBothListingForms) {
  struct Case {
    std::string body;
    std::vector<std::string> models;  // empty: expect failure_text
    std::string failure_text = {};
  };
  const std::vector<Case> cases = {
      {R"({"data":[{"id":"a"},{"id":7},"b",{"name":"c"},{"id":"models/d"}]})", {"a", "d"}},
      {R"({"models":[{"name":"models/gemini-x"},{"name":"plain"},{"name":"models/"},)"
       R"({"name":"models"},{"id":"y"}]})",
       {"gemini-x", "plain", "", "models"}},
      // A "data" array without usable ids hides the "models" member.
      {R"({"data":[{"id":1}],"models":[{"name":"m"}]})", {}, "No models found in API response"},
      {R"({"data":{"id":"x"},"models":[{"name":"m"}]})", {"m"}},
      {R"([{"id":"x"}])", {}, "No models found in API response"},
      {R"({})", {}, "No models found in API response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FakeHttpServer fake;
    env.set("ZANLI_OPENAI_BASE_URL", fake.base_url() + "/v1");
    fake.on("/v1/models", json_answer(c.body));
    const auto listed = list_models(openai_settings());
    if (c.models.empty()) {
      ASSERT_FALSE(listed.ok());
      EXPECT_EQ(listed.error(), c.failure_text);
    } else {
      ASSERT_TRUE(listed.ok()) << listed.error();
      EXPECT_EQ(*listed, c.models);
    }
  }
}

TEST_F(AutoHealTest, ListModelsFailures) {
  server.on("/v1/models", json_answer("{\"data\": ["));
  const auto unparsable = list_models(openai_settings());
  ASSERT_FALSE(unparsable.ok());
  EXPECT_TRUE(unparsable.error().starts_with("Failed to parse models response: "))
      << unparsable.error();

  env.set("ZANLI_OPENAI_BASE_URL", "http://127.0.0.1:" + std::to_string(free_loopback_port()));
  const auto refused = list_models(openai_settings());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "HTTP request failed with status: Some(7)");
}

TEST_F(AutoHealTest, ListModelsSendsNoAuthorizationWithoutAKey) {
  server.on("/v1/models", json_answer(R"({"data":[{"id":"gpt-4o"}]})"));
  AiSettings settings = openai_settings();
  settings.openai_key = " ";
  ASSERT_TRUE(list_models(settings).ok());
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].header("authorization"), "");
}

}  // namespace
}  // namespace zanli::test
