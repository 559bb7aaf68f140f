/*
 * Tests chat_with_auto_heal and list_models against the fixture's fake HTTP server, which answers
 * each route with scripted responses and records every request. heal() runs one "hello" turn and
 * collects each model the heal callback hands over, standing in for the run loop that would save
 * it. The cases check that an error about anything but the model is returned after one request,
 * that an answer passes through untouched, and that a model-missing error leads to one model
 * listing and at most one retry. The remaining cases check how list_models reads the OpenAI "data"
 * and Gemini "models" listing forms and how it fails.
 */
#include "chat/auto_heal.h"

#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "errors/classify_error.h"
#include "files/files.h"
#include "support/process.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// Gemini-shaped 404 body about a missing model, served for the stored model's chat route.
const std::string NOT_FOUND = gemini_error(404, "models/gemini-3.7-flash is not found for API");

// heal() feeds the fixture's options into every call, so a test may set options before healing.
class AutoHealTest : public ChatTest {
 protected:
  // One user turn, "hello", with the given settings; the callback appends to healed_models in call
  // order.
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

  // Filled only by the heal callback; an empty vector means the run loop would save nothing.
  std::vector<std::string> healed_models;
};

// OpenAI-shaped 404 body with code "model_not_found" naming the given model.
std::string openai_model_not_found(const std::string& model) {
  return R"({"error":{"message":"The model `)" + model +
         R"(` does not exist or you do not have access to it.","type":"invalid_request_error",)"
         R"("param":null,"code":"model_not_found"}})";
}

// An invalid key classifies as KeyProblem, not a model error, so no listing or retry follows.
TEST_F(AutoHealTest, FailureThatIsNoModelErrorIsReturnedAtOnce) {
  server.on("/",
            json_answer(gemini_error(400, "API key not valid. Please pass a valid API key."), 400),
            /*repeat=*/true);
  const ChatResult result = heal(gemini_settings("gemini-3.7-flash"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.cause, ErrorCause::KeyProblem);
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(progress_lines().empty());
  EXPECT_TRUE(healed_models.empty());
}

TEST_F(AutoHealTest, AnswerIsReturnedUntouched) {
  server.on("/", json_answer(gemini_text_answer("hi")));
  EXPECT_EQ(heal(gemini_settings("gemini-3.7-flash")), ChatResult::answer("hi"));
  EXPECT_TRUE(healed_models.empty());
}

// The listing must be a GET carrying x-goog-api-key and no authorization header, and only the
// listed name is retried.
TEST_F(AutoHealTest, RetiredGeminiModelIsReplacedFromTheNativeListingAndAskedOnce) {
  server.on("/v1beta/models/gemini-3.7-flash:", json_answer(NOT_FOUND, 404));
  server.on("/v1beta/models/gemini-3.8-flash:", json_answer(gemini_text_answer("healed")));
  server.on("/v1beta/models",
            json_answer(R"({"models":[{"name":"models/gemini-3.8-flash",)"
                        R"("supportedGenerationMethods":["generateContent","countTokens"]}]})"));

  const ChatResult result = heal(gemini_settings("gemini-3.7-flash"));

  EXPECT_EQ(result, ChatResult::answer("healed"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path(), "/v1beta/models/gemini-3.7-flash:streamGenerateContent");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].path(), "/v1beta/models");
  EXPECT_EQ(requests[1].header("x-goog-api-key"), "AIzaSyTESTKEY123");
  EXPECT_EQ(requests[1].header("authorization"), "");
  EXPECT_EQ(requests[2].path(), "/v1beta/models/gemini-3.8-flash:streamGenerateContent");
  const auto lines = progress_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[Auto-Heal] Model error detected: ")) << lines[0];
  EXPECT_EQ(lines[1],
            "[Auto-Heal] Auto-migrating model from 'gemini-3.7-flash' -> "
            "'gemini-3.8-flash'\n");
  // Only the model goes to the run loop, which saves it into the settings current then.
  EXPECT_EQ(healed_models, std::vector<std::string>{"gemini-3.8-flash"});
}

// The first chat route answers the 404 and the second answers the retry, in registration order.
// gpt-4 is listed before gpt-4o, yet gpt-4o is expected, so the choice does not follow listing
// order.
TEST_F(AutoHealTest, OpenAiMigratesToTheBestListedModel) {
  server.on("/v1/chat/completions", json_answer(openai_model_not_found("gpt-3.5"), 404));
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

// Every case ends after two requests, the failed chat and the listing, with a user-facing
// model-missing message and nothing handed to the run loop.
TEST_F(AutoHealTest, NoRetryWhenTheChoiceIsTheStoredModelOrTheListingFails) {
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
  // The listing that is delayed by 20 s exceeds these limits, so that case fails as a timed-out
  // listing instead of waiting for the reply.
  options.model_list_limits = {5s, 500ms};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, so request_count counts this case only.
    FakeHttpServer fake;
    env.set("ZANLI_OPENAI_BASE_URL", fake.base_url() + "/v1");
    fake.on("/v1/chat/completions", json_answer(openai_model_not_found("gpt-4o-mini"), 404),
            /*repeat=*/true);
    ScriptedResponse listing = json_answer(c.listing);
    listing.delay = c.listing_delay;
    fake.on("/v1/models", listing);
    // Progress lines pile up across cases without this, which would break the check for exactly
    // one line.
    progress.clear();

    const ChatResult result = heal(openai_settings("gpt-4o-mini"));
    EXPECT_EQ(result.cause, ErrorCause::ModelMissing);
    EXPECT_EQ(
        result.text,
        "⚠️ OpenAI does not offer the model gpt-4o-mini (any more, or not to this key).\n\n"
        "👉 Choose another model on the phone (scan [SELECT]).");
    EXPECT_EQ(fake.request_count(), 2u);
    ASSERT_EQ(progress_lines().size(), 1u);
    EXPECT_TRUE(progress_lines()[0].starts_with("[Auto-Heal] Model error detected: "));
    EXPECT_TRUE(healed_models.empty());
  }
}

// Chat, listing, then the retry answered with 429; the retry's own cause is reported.
TEST_F(AutoHealTest, ARetryThatFailsForAnotherReasonSaysThatReason) {
  server.on("/v1/chat/completions", json_answer(openai_model_not_found("gpt-x"), 404));
  server.on("/v1/models", json_answer(R"({"data":[{"id":"gpt-4o-mini"}]})"));
  server.on("/v1/chat/completions",
            json_answer(R"({"error":{"message":"Rate limit reached for gpt-4o-mini",)"
                        R"("type":"requests","param":null,"code":"rate_limit_exceeded"}})",
                        429));

  const ChatResult result = heal(openai_settings("gpt-x"));
  EXPECT_EQ(result.cause, ErrorCause::RateLimited);
  EXPECT_EQ(server.request_count(), 3u);
  // The new model stays: it exists, it is only busy.
  EXPECT_EQ(saved_model(), "gpt-4o-mini");
}

// Traced in the first case: "a" is kept; 7 is not a string; "b" is not an object; {"name":"c"} has
// no id in the data form; "models/d" loses its prefix. In the second case, "models/" becomes "",
// while "models" has no slash and stays.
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
  // Each body gets its own server, with the OpenAI base URL pointed at it.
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

// A truncated body gives a parse error. A free loopback port refuses the connection, and curl
// reports that as exit code 7.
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

// A key made only of a space counts as no key, so the listing is sent without authorization.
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
