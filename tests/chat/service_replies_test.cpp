// Replies in the shapes the services' official descriptions define (Google's Generative
// Language API v1beta, OpenAI's OpenAPI description), replayed through the chat client and the
// app's transcript, and every request body held against the fields those descriptions name.

#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "app/apply_results.h"
#include "chat/auto_heal.h"
#include "chat/chat_completion.h"
#include "chat_fixture.h"
#include "state/app_state.h"
#include "text/utf8.h"

namespace zanli::test {
namespace {

using nlohmann::json;

const std::string GEMINI_FREE_TIER_QUOTA =
    R"({"error":{"code":429,"message":"You exceeded your current quota, please check your plan )"
    R"(and billing details. For more information on this error, head to: )"
    R"(https://ai.google.dev/gemini-api/docs/rate-limits.","status":"RESOURCE_EXHAUSTED",)"
    R"("details":[{"@type":"type.googleapis.com/google.rpc.QuotaFailure","violations":[)"
    R"({"quotaMetric":"generativelanguage.googleapis.com/generate_content_free_tier_requests",)"
    R"("quotaId":"GenerateRequestsPerDayPerProjectPerModel-FreeTier"}]},)"
    R"({"@type":"type.googleapis.com/google.rpc.RetryInfo","retryDelay":"43s"}]}})";
const std::string GEMINI_QUOTA_METRIC =
    R"({"error":{"code":429,"message":"Quota exceeded for quota metric 'Generate Content API )"
    R"(requests per minute' and limit 'GenerateContent request limit per minute for a region' of )"
    R"(service 'generativelanguage.googleapis.com' for consumer 'project_number:1234'.",)"
    R"("status":"RESOURCE_EXHAUSTED","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",)"
    R"("reason":"RATE_LIMIT_EXCEEDED","domain":"googleapis.com"}]}})";
const std::string GEMINI_KEY_INVALID =
    R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.",)"
    R"("status":"INVALID_ARGUMENT","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",)"
    R"("reason":"API_KEY_INVALID","domain":"googleapis.com",)"
    R"("metadata":{"service":"generativelanguage.googleapis.com"}}]}})";
const std::string GEMINI_SERVICE_DISABLED =
    R"({"error":{"code":403,"message":"Generative Language API has not been used in project 1234 )"
    R"(before or it is disabled. Enable it by visiting https://console.developers.google.com/apis/)"
    R"(api/generativelanguage.googleapis.com/overview?project=1234 then retry.",)"
    R"("status":"PERMISSION_DENIED","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",)"
    R"("reason":"SERVICE_DISABLED","domain":"googleapis.com",)"
    R"("metadata":{"service":"generativelanguage.googleapis.com","consumer":"projects/1234"}}]}})";
const std::string GEMINI_UNAVAILABLE =
    R"({"error":{"code":503,"message":"The model is overloaded. Please try again later.",)"
    R"("status":"UNAVAILABLE"}})";
const std::string GEMINI_NOT_FOUND =
    R"({"error":{"code":404,"message":"models/gemini-3.8-flash is not found for API version )"
    R"(v1beta, or is not supported for generateContent.","status":"NOT_FOUND"}})";

std::string gemini_candidate(const std::string& content, const std::string& finish,
                             const std::string& extra = "") {
  return R"({"candidates":[{)" + content + R"("finishReason":")" + finish + R"(","index":0)" +
         extra +
         R"(}],"usageMetadata":{"promptTokenCount":4,"totalTokenCount":4},)"
         R"("modelVersion":"gemini-3.8-flash"})";
}

std::string openai_completion(const std::string& message, const std::string& finish) {
  return R"({"id":"chatcmpl-1","object":"chat.completion","created":1,"model":"gpt-4o-mini",)"
         R"("choices":[{"index":0,"message":)" +
         message + R"(,"logprobs":null,"finish_reason":")" + finish +
         R"("}],"usage":{"prompt_tokens":5,"completion_tokens":5,"total_tokens":10}})";
}

std::string openai_error(const std::string& message, const std::string& type,
                         const std::string& param, const std::string& code) {
  return R"({"error":{"message":")" + message + R"(","type":")" + type + R"(","param":)" + param +
         R"(,"code":")" + code + R"("}})";
}

// What the transcript shows after the run loop took the result.
std::string transcript_after(const ChatResult& result) {
  AppState state;
  state.settings = default_settings();
  state.settings.voice_output = false;
  apply_chat_result(state, result);
  return state.messages.empty() ? "" : state.messages.back().content;
}

bool looks_like_json(const std::string& text) {
  return text.find("{\"") != std::string::npos || text.find("\"error\"") != std::string::npos;
}

struct ReplyCase {
  std::string name;
  bool gemini;
  int status;
  std::string body;
  std::string transcript;  // exactly what the transcript entry reads
  std::size_t requests;
};

class ServiceRepliesTest : public ChatTest {
 protected:
  ChatResult ask(const AiSettings& settings) {
    return chat_with_auto_heal(
        settings, {{"user", "hello"}}, "hello", [](const std::string&) {}, options);
  }
};

TEST_F(ServiceRepliesTest, RecordedRepliesBecomePlainTranscriptTexts) {
  const std::string failed = "[!] Request Failed: ";
  const std::string tip =
      "\n\nTip: Scan the Phone QR [SELECT] to configure your Google Gemini or ChatGPT API key.";
  const std::string gemini_quota =
      "⚠️ Gemini free-tier limit reached: the free tier allows only so many requests per "
      "minute "
      "and per day.\n\n👉 Please wait a minute and try again, or press [L1]/[R1] to switch to "
      "ChatGPT.";
  const std::string gemini_invalid_key =
      "⚠️ Invalid API Key for Google Gemini.\n\n👉 Scan [SELECT] with phone to link your "
      "free "
      "key "
      "at aistudio.google.com!";
  const std::string overload =
      "⚠️ AI service temporarily under high load. Please try again in a few seconds.";
  const std::string disabled =
      "⚠️ This Gemini key's Google Cloud project does not have the Generative Language API "
      "enabled.\n\n👉 Enable it in that project, or make a key in Google AI Studio "
      "(aistudio.google.com), which has it enabled, and scan [SELECT] to link it.";
  const std::string not_found =
      "models/gemini-3.8-flash is not found for API version v1beta, or is not supported for "
      "generateContent.";

  const std::vector<ReplyCase> cases = {
      {"gemini free-tier quota", true, 429, GEMINI_FREE_TIER_QUOTA, failed + gemini_quota + tip, 1},
      {"gemini quota metric", true, 429, GEMINI_QUOTA_METRIC, failed + gemini_quota + tip, 1},
      {"gemini invalid key", true, 400, GEMINI_KEY_INVALID, failed + gemini_invalid_key + tip, 1},
      {"gemini service disabled", true, 403, GEMINI_SERVICE_DISABLED, failed + disabled + tip, 1},
      {"gemini unavailable", true, 503, GEMINI_UNAVAILABLE, failed + overload + tip, 3},
      // The chain walks its three models; the auto-heal then lists the models, which the fake
      // does not know, so the user sees the service's own words.
      {"gemini not found", true, 404, GEMINI_NOT_FOUND, failed + not_found + tip, 4},
      {"gemini prompt blocked", true, 200,
       R"({"promptFeedback":{"blockReason":"SAFETY","safetyRatings":[{"category":)"
       R"("HARM_CATEGORY_DANGEROUS_CONTENT","probability":"HIGH"}]},)"
       R"("usageMetadata":{"promptTokenCount":8,"totalTokenCount":8}})",
       "Gemini declined this prompt (SAFETY); rephrasing it may help.", 1},
      {"gemini safety without text", true, 200,
       gemini_candidate("", "SAFETY",
                        R"(,"safetyRatings":[{"category":"HARM_CATEGORY_HARASSMENT",)"
                        R"("probability":"HIGH","blocked":true}])"),
       "[Answer stopped by the service's safety filter.]", 1},
      {"gemini safety with text", true, 200,
       gemini_candidate(R"("content":{"parts":[{"text":"The first half"}],"role":"model"},)",
                        "SAFETY"),
       "The first half\n\n[Answer stopped by the service's safety filter.]", 1},
      {"gemini recitation", true, 200,
       gemini_candidate(R"("content":{"parts":[{"text":"It was the best of times"}],)"
                        R"("role":"model"},)",
                        "RECITATION"),
       "It was the best of times\n\n[Answer stopped: it was repeating a published source word "
       "for word.]",
       1},
      {"gemini max tokens without parts", true, 200,
       gemini_candidate(R"("content":{"role":"model"},)", "MAX_TOKENS"),
       "[Answer cut off: it reached the length limit.]", 1},
      {"gemini other with finish message", true, 200,
       gemini_candidate(R"("content":{"parts":[],"role":"model"},)", "OTHER",
                        R"(,"finishMessage":"Malformed function call.")"),
       "[Answer stopped: Malformed function call.]", 1},
      {"gemini thought parts", true, 200,
       gemini_candidate(R"("content":{"parts":[{"text":"Let me think.","thought":true},)"
                        R"({"text":"Paris."}],"role":"model"},)",
                        "STOP"),
       "Paris.", 1},
      {"gemini non-text parts beside text", true, 200,
       gemini_candidate(R"("content":{"parts":[{"text":"Result: "},{"executableCode":)"
                        R"x({"language":"PYTHON","code":"print(2)"}},{"codeExecutionResult":)x"
                        R"({"outcome":"OUTCOME_OK","output":"2"}},{"text":"2"}],"role":"model"},)",
                        "STOP"),
       "Result: 2", 1},
      {"openai invalid key", false, 401,
       openai_error("Incorrect API key provided: sk-abc***xyz. You can find your API key at "
                    "https://platform.openai.com/account/api-keys.",
                    "invalid_request_error", "null", "invalid_api_key"),
       failed +
           "⚠️ Invalid API Key for OpenAI ChatGPT.\n\n👉 Scan [SELECT] with phone to check "
           "your "
           "key at platform.openai.com!" +
           tip,
       1},
      {"openai insufficient quota", false, 429,
       openai_error("You exceeded your current quota, please check your plan and billing "
                    "details.",
                    "insufficient_quota", "null", "insufficient_quota"),
       failed +
           "⚠️ OpenAI Account Out of Credits ($0.00).\nFree trial accounts expire after a few "
           "uses.\n\n👉 Recommendation: Press [L1]/[R1] to switch to Google Gemini (Free forever "
           "with voice), or scan [SELECT] to add a free Gemini key!" +
           tip,
       1},
      {"openai unsupported parameter", false, 400,
       openai_error("Unsupported parameter: 'max_tokens' is not supported with this model. Use "
                    "'max_completion_tokens' instead.",
                    "invalid_request_error", "\"max_tokens\"", "unsupported_parameter"),
       failed +
           "⚠️ The chosen model does not accept this request (max_tokens).\n\n👉 Choose "
           "another "
           "model on the phone (scan [SELECT])." +
           tip,
       1},
      {"openai refusal", false, 200,
       openai_completion(R"({"role":"assistant","content":null,)"
                         R"("refusal":"I'm sorry, but I can't assist with that."})",
                         "stop"),
       "I'm sorry, but I can't assist with that.", 1},
      {"openai cut off", false, 200,
       openai_completion(R"({"role":"assistant","content":"Once upon a","refusal":null})",
                         "length"),
       "Once upon a\n\n[Answer cut off: it reached the length limit.]", 1},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer fake;
    env.set("ZANLI_GEMINI_API_ROOT", fake.base_url());
    env.set("ZANLI_OPENAI_BASE_URL", fake.base_url() + "/v1");
    const std::string chat_path = c.gemini ? "/v1beta/models/" : "/v1/chat/completions";
    fake.on(chat_path, json_answer(c.body, c.status), /*repeat=*/true);

    const std::string shown =
        transcript_after(ask(c.gemini ? gemini_settings() : openai_settings()));

    EXPECT_EQ(shown, c.transcript);
    EXPECT_EQ(fake.request_count(), c.requests);
    EXPECT_FALSE(looks_like_json(shown)) << shown;
  }
}

// Checks one request body against the fields the service's description names.
void expect_valid_gemini_body(const std::string& body) {
  SCOPED_TRACE(body);
  const json document = json::parse(body);
  for (const auto& [key, value] : document.items()) {
    EXPECT_TRUE(
        (std::set<std::string>{"contents", "generationConfig", "systemInstruction"}.count(key)))
        << key;
  }
  ASSERT_TRUE(document["contents"].is_array());
  for (const json& turn : document["contents"]) {
    const std::string role = turn.value("role", "");
    EXPECT_TRUE(role == "user" || role == "model") << role;
    ASSERT_TRUE(turn["parts"].is_array());
    for (const json& part : turn["parts"]) {
      if (part.contains("inlineData")) {
        EXPECT_TRUE(part["inlineData"]["data"].is_string());
        EXPECT_TRUE(part["inlineData"]["mimeType"].is_string());
        continue;
      }
      ASSERT_TRUE(part["text"].is_string());
      EXPECT_NE(trim(part["text"].get<std::string>()), "") << "an empty part";
    }
  }
  if (document.contains("systemInstruction")) {
    const json& parts = document["systemInstruction"]["parts"];
    ASSERT_TRUE(parts.is_array());
    for (const json& part : parts) EXPECT_NE(trim(part.value("text", "")), "");
  }
  if (document.contains("generationConfig")) {
    for (const auto& [key, value] : document["generationConfig"].items()) {
      EXPECT_TRUE(key == "maxOutputTokens" || key == "temperature") << key;
    }
  }
}

void expect_valid_openai_body(const std::string& body, bool to_openai) {
  SCOPED_TRACE(body);
  const json document = json::parse(body);
  for (const auto& [key, value] : document.items()) {
    EXPECT_TRUE((std::set<std::string>{"max_completion_tokens", "max_tokens", "messages", "model",
                                       "temperature"}
                     .count(key)))
        << key;
  }
  EXPECT_EQ(document.contains("max_completion_tokens"), to_openai);
  EXPECT_EQ(document.contains("max_tokens"), !to_openai);
  EXPECT_TRUE(document["model"].is_string());
  ASSERT_TRUE(document["messages"].is_array());
  for (const json& message : document["messages"]) {
    const std::string role = message.value("role", "");
    EXPECT_TRUE(role == "system" || role == "user" || role == "assistant") << role;
    ASSERT_TRUE(message["content"].is_string());
    EXPECT_NE(trim(message["content"].get<std::string>()), "") << "an empty message";
  }
}

// A conversation as the run loop leaves it after a failure, an answer of only white space, a
// blocked prompt and an answer cut off: the app's own texts and lines stay on the screen only.
std::vector<ChatMessage> troubled_conversation() {
  AppState state;
  state.settings = default_settings();
  state.settings.voice_output = false;
  state.messages.push_back({"user", "first"});
  apply_chat_result(state, ChatResult::failure("⚠️ Invalid API Key for Google Gemini."));
  state.messages.push_back({"user", "second"});
  apply_chat_result(state, ChatResult::answer(""));
  state.messages.push_back({"user", "third"});
  apply_chat_result(state, ChatResult::answer("", "Gemini declined this prompt (SAFETY)."));
  state.messages.push_back({"user", "fourth"});
  apply_chat_result(state, ChatResult::answer("Half an answer", "[Answer cut off.]"));
  state.messages.push_back({"user", "next"});
  return state.messages;
}

TEST_F(ServiceRepliesTest, EveryRequestBodyKeepsToTheServicesFields) {
  server.on("/v1beta/openai/", json_answer(openai_text_answer("c")), /*repeat=*/true);
  server.on("/v1beta/", json_answer(gemini_text_answer("g")), /*repeat=*/true);
  server.on("/v1/", json_answer(openai_text_answer("o")), /*repeat=*/true);
  const std::vector<ChatMessage> conversation = troubled_conversation();

  for (const std::string& system_prompt : {std::string("Be brief."), std::string(" \n ")}) {
    AiSettings gemini = gemini_settings();
    gemini.system_prompt = system_prompt;
    AiSettings openai = openai_settings();
    openai.system_prompt = system_prompt;
    AiSettings reasoning = openai_settings("o4-mini");
    reasoning.system_prompt = system_prompt;
    AiSettings compatible = openai_settings("gemini-pro-like");
    compatible.provider = "groq";  // the OpenAI form at Gemini's compatible API
    compatible.gemini_key = "AIzaSyCOMPAT";
    compatible.system_prompt = system_prompt;
    for (const AiSettings* settings : {&gemini, &openai, &reasoning, &compatible}) {
      EXPECT_TRUE(chat_completion(*settings, conversation, "next", options).ok);
    }
  }

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 8u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const RecordedRequest& request = requests[i];
    EXPECT_EQ(request.query(), "") << "no key in any URL";
    const bool blank_system = i >= 4;
    switch (i % 4) {
      case 0: {
        expect_valid_gemini_body(request.body);
        EXPECT_EQ(request.header("x-goog-api-key"), "AIzaSyTESTKEY123");
        EXPECT_EQ(json::parse(request.body).contains("systemInstruction"), !blank_system);
        // Only what the user and the model said goes back, the cut-off answer without its line.
        EXPECT_NE(request.body.find(R"("contents":[{"parts":[{"text":"first"}],"role":"user"},)"
                                    R"({"parts":[{"text":"second"}],"role":"user"},)"
                                    R"({"parts":[{"text":"third"}],"role":"user"},)"
                                    R"({"parts":[{"text":"fourth"}],"role":"user"},)"
                                    R"({"parts":[{"text":"Half an answer"}],"role":"model"},)"
                                    R"({"parts":[{"text":"next"}],"role":"user"}])"),
                  std::string::npos)
            << request.body;
        break;
      }
      case 1:
      case 2: {
        expect_valid_openai_body(request.body, true);
        const json document = json::parse(request.body);
        EXPECT_EQ(document.contains("temperature"), i % 4 == 1) << "o4-mini takes the default";
        EXPECT_EQ(document["messages"].front()["role"] == "system", !blank_system);
        EXPECT_EQ(request.header("authorization"), "Bearer sk-testkey-456");
        break;
      }
      default:
        expect_valid_openai_body(request.body, false);
        EXPECT_EQ(request.header("authorization"), "Bearer AIzaSyCOMPAT");
    }
  }
}

TEST_F(ServiceRepliesTest, AModelThatTakesOnlyItsDefaultTemperatureIsAskedOnceMoreWithoutOne) {
  server.on(
      "/v1/chat/completions",
      json_answer(openai_error("Unsupported value: 'temperature' does not support 0.7 with "
                               "this model. Only the default (1) value is supported.",
                               "invalid_request_error", "\"temperature\"", "unsupported_value"),
                  400));
  server.on("/v1/chat/completions", json_answer(openai_text_answer("Fine.")));

  EXPECT_EQ(chat_completion(openai_settings("newer-reasoner"), {{"user", "q"}}, "q", options),
            ChatResult::answer("Fine."));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].body.find("\"temperature\""), std::string::npos);
  EXPECT_EQ(requests[1].body.find("\"temperature\""), std::string::npos);
}

}  // namespace
}  // namespace zanli::test
