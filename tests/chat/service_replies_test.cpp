// Replies in the shapes the services' official descriptions define (Google's Generative
// Language API v1beta, OpenAI's OpenAPI description), replayed through the chat client and the
// app's transcript, and every request body held against the fields those descriptions name.

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "app/apply_results.h"
#include "chat/auto_heal.h"
#include "chat/chat_completion.h"
#include "chat_fixture.h"
#include "conversation/conversation_state.h"
#include "state/app_state.h"
#include "text/utf8.h"

namespace zanli::test {
namespace {

using nlohmann::json;

// A 429 reply with quota details; the quota case serves it to all three chain models and expects
// the free-tier limit message.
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
// A 400 whose message and reason both mark an invalid key; expected to stop at once and add the
// key tip.
const std::string GEMINI_KEY_INVALID =
    R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.",)"
    R"("status":"INVALID_ARGUMENT","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",)"
    R"("reason":"API_KEY_INVALID","domain":"googleapis.com",)"
    R"("metadata":{"service":"generativelanguage.googleapis.com"}}]}})";
// A 403 with reason SERVICE_DISABLED; expected to explain enabling the API in the key's project.
const std::string GEMINI_SERVICE_DISABLED =
    R"({"error":{"code":403,"message":"Generative Language API has not been used in project 1234 )"
    R"(before or it is disabled. Enable it by visiting https://console.developers.google.com/apis/)"
    R"(api/generativelanguage.googleapis.com/overview?project=1234 then retry.",)"
    R"("status":"PERMISSION_DENIED","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",)"
    R"("reason":"SERVICE_DISABLED","domain":"googleapis.com",)"
    R"("metadata":{"service":"generativelanguage.googleapis.com","consumer":"projects/1234"}}]}})";
// A 503 overload reply; used as the first answer in the busy case.
const std::string GEMINI_UNAVAILABLE =
    R"({"error":{"code":503,"message":"The model is overloaded. Please try again later.",)"
    R"("status":"UNAVAILABLE"}})";
// A 404 for a model the service no longer offers; it triggers a listing when it is the only reply,
// or ends the chain walk in the busy case.
const std::string GEMINI_NOT_FOUND =
    R"({"error":{"code":404,"message":"models/gemini-3.8-flash is not found for API version )"
    R"(v1beta, or is not supported for generateContent.","status":"NOT_FOUND"}})";

// A 400 whose message says the user's location is unsupported.
const std::string GEMINI_REGION =
    R"({"error":{"code":400,"message":"User location is not supported for the API use.",)"
    R"("status":"FAILED_PRECONDITION"}})";
// A 429 whose quota value is 0 for the named model; expected to be shown as no free quota for that
// model, with no fallback.
const std::string GEMINI_ZERO_QUOTA =
    R"({"error":{"code":429,"message":"You exceeded your current quota, please check your plan )"
    R"(and billing details. For more information on this error, head to: )"
    R"(https://ai.google.dev/gemini-api/docs/rate-limits.\n* Quota exceeded for metric: )"
    R"(generativelanguage.googleapis.com/generate_content_free_tier_requests, limit: 0, model: )"
    R"(gemini-3.8-pro\nPlease retry in 23.4s.","status":"RESOURCE_EXHAUSTED","details":[)"
    R"({"@type":"type.googleapis.com/google.rpc.QuotaFailure","violations":[{"quotaMetric":)"
    R"("generativelanguage.googleapis.com/generate_content_free_tier_requests","quotaId":)"
    R"("GenerateRequestsPerDayPerProjectPerModel-FreeTier","quotaDimensions":{"location":)"
    R"("global","model":"gemini-3.8-pro"},"quotaValue":"0"}]},{"@type":)"
    R"("type.googleapis.com/google.rpc.RetryInfo","retryDelay":"23s"}]}})";
// A 500 internal error; expected to be reported after one request.
const std::string GEMINI_INTERNAL =
    R"({"error":{"code":500,"message":"An internal error has occurred. Please retry or report )"
    R"(in https://developers.generativeai.google/guide/troubleshooting","status":"INTERNAL"}})";
// A 400 token-count error; expected to be shown as the prompt being too long.
const std::string GEMINI_TOO_LONG =
    R"({"error":{"code":400,"message":"The input token count (1250000) exceeds the maximum )"
    R"(number of tokens allowed (1048576).","status":"INVALID_ARGUMENT"}})";

// content must end with a comma because finishReason follows it directly, and extra, if given,
// must start with one.
std::string gemini_candidate(const std::string& content, const std::string& finish,
                             const std::string& extra = "") {
  return R"({"candidates":[{)" + content + R"("finishReason":")" + finish + R"(","index":0)" +
         extra +
         R"(}],"usageMetadata":{"promptTokenCount":4,"totalTokenCount":4},)"
         R"("modelVersion":"gemini-3.8-flash"})";
}

// A prompt refusal: promptFeedback with a blockReason and no candidates.
std::string gemini_blocked(const std::string& reason) {
  return R"({"promptFeedback":{"blockReason":")" + reason +
         R"(","safetyRatings":[{"category":"HARM_CATEGORY_DANGEROUS_CONTENT",)"
         R"("probability":"HIGH"}]},"usageMetadata":{"promptTokenCount":8,"totalTokenCount":8}})";
}

// message is a raw JSON object text, pasted as the choice's message.
std::string openai_completion(const std::string& message, const std::string& finish) {
  return R"({"id":"chatcmpl-1","object":"chat.completion","created":1,"model":"gpt-4o-mini",)"
         R"("choices":[{"index":0,"message":)" +
         message + R"(,"logprobs":null,"finish_reason":")" + finish +
         R"("}],"usage":{"prompt_tokens":5,"completion_tokens":5,"total_tokens":10}})";
}

// OpenAI's error object; param and code are JSON values as written ("null" or a quoted string).
std::string openai_error(const std::string& message, const std::string& type,
                         const std::string& param, const std::string& code) {
  // param and code are pasted as raw JSON values; message and type are quoted but not escaped.
  return R"({"error":{"message":")" + message + R"(","type":")" + type + R"(","param":)" + param +
         R"(,"code":)" + code + R"(}})";
}
// Adds quotes around text without escaping, to pass a JSON string as param or code.
std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Two entries lack generateContent; the "built-in names retired" case expects the retry to ask
// gemini-4.1-flash from this listing.
const std::string NATIVE_LISTING_WITHOUT_BUILT_INS =
    R"({"models":[{"name":"models/embedding-001","supportedGenerationMethods":["embedContent"]},)"
    R"({"name":"models/aqa","supportedGenerationMethods":["generateAnswer"]},)"
    R"({"name":"models/gemini-4.1-flash","version":"001","displayName":"Gemini 4.1 Flash",)"
    R"("inputTokenLimit":1048576,"outputTokenLimit":65536,"supportedGenerationMethods":)"
    R"(["generateContent","countTokens","createCachedContent","batchGenerateContent"]},)"
    R"({"name":"models/gemini-4.1-pro","supportedGenerationMethods":["generateContent"]}]})";

// No JSON, no enum name in capitals with underscores, no link, no request id.
bool looks_raw(const std::string& text) {
  // Flags JSON openings, a quoted "error", capitalised enum names with underscores (three or more
  // capitals first, as in PERMISSION_DENIED), links and request ids. [SELECT] and [L1] do not
  // match because they have no underscore.
  static const std::regex RAW(R"(\{"|"error"|\b[A-Z]{3,}_[A-Z_]+\b|https?://|req_)");
  return std::regex_search(text, RAW);
}

// The prefix the run loop's transcript puts before a failure text, as the expected strings show.
const std::string FAILED = "[!] Request Failed: ";
// Appended after key-problem texts (invalid key, service disabled) in the expected transcript.
const std::string KEY_TIP_TEXT =
    "\n\nTip: Scan the Phone QR [SELECT] to configure your Google Gemini or ChatGPT API key.";

// One replayed scenario: its replies, an optional listing, the exact transcript text expected, the
// models asked and the model the next prompt should use.
struct ReplyCase {
  std::string name;
  bool gemini;
  std::string model;                      // the model in settings
  std::vector<ScriptedResponse> replies;  // the first chat requests, in turn
  std::string listing;                    // the model listing, when the case asks for one
  std::string shown;                      // exactly what the transcript entry reads
  std::vector<std::string> asked;         // the models asked in turn; "LIST" for the listing
  std::string next_model = {};            // the model the next prompt asks (default: model)
};

// A fake Gemini and OpenAI in one: the case's replies first, then a normal answer to every chat
// request; every request is recorded as the model it asked ("LIST" for a listing).
class ReplayedService {
 public:
  // The handler captures this, so the service must outlive every request; the case is held by
  // reference and must outlive it too.
  explicit ReplayedService(const ReplyCase& c) : case_(c) {
    server.on("/", [this](const RecordedRequest& request) { return answer(request); });
  }

  // A copy taken under the lock, since the handler appends from the server's thread.
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // Only POSTs are chat requests; listing requests are GETs and are left out.
  std::vector<RecordedRequest> chat_requests() const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server.requests()) {
      if (request.method == "POST") found.push_back(request);
    }
    return found;
  }

  FakeHttpServer server;

 private:
  // A GET is the model listing. Otherwise the model comes from the Gemini path or from the OpenAI
  // body's "model". Scripted replies are served in order, whatever model is asked, and every
  // request after them gets "Fine." in the case's form.
  ScriptedResponse answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.method == "GET") {
      asked_.push_back("LIST");
      return json_answer(case_.listing);
    }
    const std::string path = request.path();
    std::string model;
    if (path.starts_with("/v1beta/models/")) {
      // 15 is the length of "/v1beta/models/";
      // "/v1beta/models/gemini-3.8-flash:streamGenerateContent" gives "gemini-3.8-flash".
      model = path.substr(15, path.find(':') - 15);
    } else {
      model = nlohmann::json::parse(request.body).value("model", "");
    }
    asked_.push_back(model);
    if (next_reply_ < case_.replies.size()) return case_.replies[next_reply_++];
    return json_answer(case_.gemini ? gemini_text_answer("Fine.") : openai_text_answer("Fine."));
  }

  // A reference, not a copy, so the case vector must stay alive while the service is used.
  const ReplyCase& case_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
  // The index of the next scripted reply, shared by every model asked and advanced under the
  // mutex.
  std::size_t next_reply_ = 0;
};

class ServiceRepliesTest : public ChatTest {};

// Every cause, replayed in the services' official shapes through the chat client and the run
// loop: what the user reads, which models were asked, and that the next prompt is answered
// without the failed one in its history.
TEST_F(ServiceRepliesTest, EveryCauseIsSaidInWordsAndTheNextPromptIsAnswered) {
  // reply puts the status after the body to match json_answer; times repeats one reply n times for
  // a chain walk.
  const auto reply = [](int status, const std::string& body) { return json_answer(body, status); };
  const auto times = [](int n, const ScriptedResponse& response) {
    return std::vector<ScriptedResponse>(static_cast<std::size_t>(n), response);
  };
  const std::string gemini_quota =
      "⚠️ Gemini free-tier limit reached: the free tier allows only so many requests per "
      "minute and per day.\n\n👉 Please wait a minute and try again, or press [L1]/[R1] to switch "
      "to ChatGPT.";
  const std::string overload =
      "⚠️ AI service temporarily under high load. Please try again in a few seconds.";
  const std::string too_long =
      "⚠️ This prompt, with the conversation before it, is too long for the model.\n\n👉 "
      "Send "
      "a "
      "shorter prompt, or clear the chat with [B].";
  // The model-choice hint appended to each model-missing text in the expected strings.
  const std::string choose = "\n\n👉 Choose another model on the phone (scan [SELECT]).";
  // The chain of a gemini-3.8-flash setting; the quota case expects all three to be asked.
  const std::vector<std::string> chain = {"gemini-3.8-flash", "gemini-3.5-flash-lite",
                                          "gemini-3.7-flash"};

  // "gemini busy" uses a model outside the built-ins, so its chain has four models, and the first
  // model's overload is what is shown. "built-in names retired" and "openai retired model" expect
  // a listing, a retry with a listed model and the settings updated to it. The temperature case
  // expects the same model asked twice.
  const std::vector<ReplyCase> cases = {
      {"gemini region",
       true,
       "gemini-3.8-flash",
       {reply(400, GEMINI_REGION)},
       "",
       FAILED + "⚠️ Google Gemini is not available in the region this console connects from."
                "\n\n👉 Press [L1]/[R1] to use the other service.",
       {"gemini-3.8-flash"}},
      {"gemini quota with limit 0",
       true,
       "gemini-3.8-pro",
       {reply(429, GEMINI_ZERO_QUOTA)},
       "",
       FAILED +
           "⚠️ This key has no free quota for the model gemini-3.8-pro (its limit is 0), so "
           "waiting does not help.\n\n👉 Choose another model on the phone (scan [SELECT]), "
           "or press [L1]/[R1] to switch provider.",
       {"gemini-3.8-pro"}},
      {"gemini quota used up for now", true, "gemini-3.8-flash",
       times(3, reply(429, GEMINI_FREE_TIER_QUOTA)), "", FAILED + gemini_quota, chain},
      {"gemini busy, stand-ins retired",
       true,
       "gemini-4.1-flash",
       {reply(503, GEMINI_UNAVAILABLE), reply(404, GEMINI_NOT_FOUND), reply(404, GEMINI_NOT_FOUND),
        reply(404, GEMINI_NOT_FOUND)},
       "",
       FAILED + overload,
       {"gemini-4.1-flash", "gemini-3.8-flash", "gemini-3.5-flash-lite", "gemini-3.7-flash"}},
      {"gemini internal error",
       true,
       "gemini-3.8-flash",
       {reply(500, GEMINI_INTERNAL)},
       "",
       FAILED + "⚠️ Google Gemini had an internal error. Please try again.",
       {"gemini-3.8-flash"}},
      {"gemini invalid key",
       true,
       "gemini-3.8-flash",
       {reply(400, GEMINI_KEY_INVALID)},
       "",
       FAILED +
           "⚠️ Invalid API Key for Google Gemini.\n\n👉 Scan [SELECT] with phone to link "
           "your "
           "free key at aistudio.google.com!" +
           KEY_TIP_TEXT,
       {"gemini-3.8-flash"}},
      {"gemini service disabled",
       true,
       "gemini-3.8-flash",
       {reply(403, GEMINI_SERVICE_DISABLED)},
       "",
       FAILED +
           "⚠️ This Gemini key's Google Cloud project does not have the Generative Language "
           "API "
           "enabled.\n\n👉 Enable it in that project, or make a key in Google AI Studio "
           "(aistudio.google.com), which has it enabled, and scan [SELECT] to link it." +
           KEY_TIP_TEXT,
       {"gemini-3.8-flash"}},
      {"gemini prompt too long",
       true,
       "gemini-3.8-flash",
       {reply(400, GEMINI_TOO_LONG)},
       "",
       FAILED + too_long,
       {"gemini-3.8-flash"}},
      {"built-in names retired",
       true,
       "gemini-3.8-flash",
       {reply(404, GEMINI_NOT_FOUND)},
       NATIVE_LISTING_WITHOUT_BUILT_INS,
       "Fine.",
       {"gemini-3.8-flash", "LIST", "gemini-4.1-flash"},
       "gemini-4.1-flash"},
      {"retired and nothing listed",
       true,
       "gemini-3.8-flash",
       {reply(404, GEMINI_NOT_FOUND)},
       R"({"models":[]})",
       FAILED +
           "⚠️ Google Gemini does not offer the model gemini-3.8-flash (any more, or not to "
           "this key)." +
           choose,
       {"gemini-3.8-flash", "LIST"}},
      {"prompt blocked as prohibited",
       true,
       "gemini-3.8-flash",
       {reply(200, gemini_blocked("PROHIBITED_CONTENT"))},
       "",
       "Gemini declined this prompt: the service does not allow this content. Rephrasing it may "
       "help.",
       {"gemini-3.8-flash"}},
      {"prompt blocked by the blocklist",
       true,
       "gemini-3.8-flash",
       {reply(200, gemini_blocked("BLOCKLIST"))},
       "",
       "Gemini declined this prompt: it contained words the service blocks. Rephrasing it may "
       "help.",
       {"gemini-3.8-flash"}},
      {"stopped for the language",
       true,
       "gemini-3.8-flash",
       {reply(200, gemini_candidate(R"("content":{"role":"model"},)", "LANGUAGE"))},
       "",
       "[Answer stopped: the model does not support this language.]",
       {"gemini-3.8-flash"}},
      {"stopped for personal information",
       true,
       "gemini-3.8-flash",
       {reply(200, gemini_candidate(R"("content":{"parts":[{"text":"Her number is"}],)"
                                    R"("role":"model"},)",
                                    "SPII"))},
       "",
       "Her number is\n\n[Answer stopped: it could have revealed sensitive personal "
       "information.]",
       {"gemini-3.8-flash"}},
      {"stopped by a malformed function call",
       true,
       "gemini-3.8-flash",
       {reply(200, gemini_candidate(R"("content":{"parts":[],"role":"model"},)",
                                    "MALFORMED_FUNCTION_CALL"))},
       "",
       "[Answer stopped: the model tried to use a tool, which this app does not offer.]",
       {"gemini-3.8-flash"}},
      {"stopped for image safety",
       true,
       "gemini-3.8-flash",
       {reply(200, gemini_candidate(R"("content":{"role":"model"},)", "IMAGE_SAFETY"))},
       "",
       "[Answer stopped: the service's safety filter stopped an image in it.]",
       {"gemini-3.8-flash"}},
      {"stopped for a reason newer than the app",
       true,
       "gemini-3.8-flash",
       {reply(200, gemini_candidate(R"("content":{"role":"model"},)", "SOME_NEW_REASON"))},
       "",
       "[Answer stopped: the service did not say why.]",
       {"gemini-3.8-flash"}},
      {"openai region",
       false,
       "gpt-4o-mini",
       {reply(403, openai_error("Country, region, or territory not supported", "request_forbidden",
                                "null", quoted("unsupported_country_region_territory")))},
       "",
       FAILED + "⚠️ OpenAI is not available in the region this console connects from.\n\n👉 "
                "Press [L1]/[R1] to use the other service.",
       {"gpt-4o-mini"}},
      {"openai internal error",
       false,
       "gpt-4o-mini",
       {reply(500, openai_error("The server had an error while processing your request. Sorry "
                                "about that! You can retry your request, or contact us through "
                                "our help center at help.openai.com if the error persists. "
                                "(Please include the request ID req_0a1b2c in your message.)",
                                "server_error", "null", "null"))},
       "",
       FAILED + "⚠️ OpenAI had an internal error. Please try again.",
       {"gpt-4o-mini"}},
      {"openai overloaded",
       false,
       "gpt-4o-mini",
       {reply(503, openai_error("The engine is currently overloaded, please try again later.",
                                "server_error", "null", "null"))},
       "",
       FAILED + overload,
       {"gpt-4o-mini"}},
      {"openai completions-only model",
       false,
       "davinci-002",
       {reply(404, openai_error("This is not a chat model and thus not supported in the "
                                "v1/chat/completions endpoint. Did you mean to use "
                                "v1/completions?",
                                "invalid_request_error", quoted("model"), "null"))},
       "",
       FAILED + "⚠️ The model davinci-002 cannot chat through chat completions." + choose,
       {"davinci-002"}},
      {"openai responses-only model",
       false,
       "o3-pro",
       {reply(404, openai_error("This model is only supported in v1/responses and not in "
                                "v1/chat/completions.",
                                "invalid_request_error", quoted("model"), "null"))},
       "",
       FAILED + "⚠️ The model o3-pro cannot chat through chat completions." + choose,
       {"o3-pro"}},
      {"openai temperature named only in words",
       false,
       "gpt-6-mini",
       {reply(400, openai_error("Unsupported value: 'temperature' does not support 0.7 with this "
                                "model. Only the default (1) value is supported.",
                                "invalid_request_error", "null", "null"))},
       "",
       "Fine.",
       {"gpt-6-mini", "gpt-6-mini"}},
      {"openai context too long",
       false,
       "gpt-4o-mini",
       {reply(400, openai_error("This model's maximum context length is 128000 tokens. However, "
                                "your messages resulted in 130412 tokens. Please reduce the "
                                "length of the messages.",
                                "invalid_request_error", quoted("messages"),
                                quoted("context_length_exceeded")))},
       "",
       FAILED + too_long,
       {"gpt-4o-mini"}},
      {"openai invalid key",
       false,
       "gpt-4o-mini",
       {reply(401, openai_error("Incorrect API key provided: sk-abc***xyz. You can find your API "
                                "key at https://platform.openai.com/account/api-keys.",
                                "invalid_request_error", "null", quoted("invalid_api_key")))},
       "",
       FAILED +
           "⚠️ Invalid API Key for OpenAI ChatGPT.\n\n👉 Scan [SELECT] with phone to check "
           "your "
           "key at platform.openai.com!" +
           KEY_TIP_TEXT,
       {"gpt-4o-mini"}},
      {"openai out of credits",
       false,
       "gpt-4o-mini",
       {reply(429, openai_error("You exceeded your current quota, please check your plan and "
                                "billing details.",
                                "insufficient_quota", "null", quoted("insufficient_quota")))},
       "",
       FAILED +
           "⚠️ OpenAI Account Out of Credits ($0.00).\nFree trial accounts expire after a few "
           "uses.\n\n👉 Recommendation: Press [L1]/[R1] to switch to Google Gemini (Free forever "
           "with voice), or scan [SELECT] to add a free Gemini key!",
       {"gpt-4o-mini"}},
      {"openai retired model",
       false,
       "gpt-4-32k",
       {reply(404, openai_error("The model `gpt-4-32k` does not exist or you do not have access "
                                "to it.",
                                "invalid_request_error", "null", quoted("model_not_found")))},
       R"({"object":"list","data":[{"id":"dall-e-3","object":"model"},)"
       R"({"id":"gpt-4o","object":"model"},{"id":"o1-pro","object":"model"}]})",
       "Fine.",
       {"gpt-4-32k", "LIST", "gpt-4o"},
       "gpt-4o"},
      {"openai stopped for a tool call",
       false,
       "gpt-4o-mini",
       {reply(200, openai_completion(R"({"role":"assistant","content":null,"tool_calls":[]})",
                                     "tool_calls"))},
       "",
       "[Answer stopped: the model tried to use a tool, which this app does not offer.]",
       {"gpt-4o-mini"}},
      {"openai refusal",
       false,
       "gpt-4o-mini",
       {reply(200, openai_completion(R"({"role":"assistant","content":null,)"
                                     R"("refusal":"I'm sorry, but I can't assist with that."})",
                                     "stop"))},
       "",
       "I'm sorry, but I can't assist with that.",
       {"gpt-4o-mini"}},
  };

  // Limits for listing requests, used by the cases that retire a model.
  options.model_list_limits = {std::chrono::seconds(5), std::chrono::seconds(10)};
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayedService service(c);
    // Both roots point at this case's server, replacing the fixture's.
    env.set("ZANLI_GEMINI_API_ROOT", service.server.base_url());
    env.set("ZANLI_OPENAI_BASE_URL", service.server.base_url() + "/v1");
    AppState state;
    state.settings = c.gemini ? gemini_settings(c.model) : openai_settings(c.model);
    state.settings.voice_output = false;

    // The first prompt, as the chat job runs it and the run loop takes its result.
    state.messages.push_back({"user", "first question"});
    // The prompt is already the last transcript entry here, as the run loop leaves it. The
    // callback writes any healed model into state.settings, which is how next_model is reached.
    ChatResult first = chat_with_auto_heal(
        state.settings, state.messages, "first question",
        [&state](const std::string& model) { state.settings.model = model; }, options);
    // The prompt is attached to the result before apply_chat_result, as the chat job hands it to
    // the run loop.
    first.prompt = "first question";
    apply_chat_result(state, first);
    // The entry apply_chat_result left last is what the user reads.
    const std::string shown = state.messages.back().content;
    EXPECT_EQ(shown, c.shown);
    EXPECT_FALSE(looks_raw(shown)) << shown;
    EXPECT_EQ(service.asked(), c.asked);

    // The next prompt is answered, asking the model shown, and a prompt that got no answer is
    // not sent again.
    const std::size_t before = service.asked().size();
    state.messages.push_back({"user", "second question"});
    // A no-op callback: nothing should need healing on the second prompt.
    const ChatResult next = chat_with_auto_heal(
        state.settings, state.messages, "second question", [](const std::string&) {}, options);
    EXPECT_EQ(next, ChatResult::answer("Fine."));
    const std::vector<std::string> asked = service.asked();
    ASSERT_EQ(asked.size(), before + 1);
    // A healed model carries over; otherwise the model from settings is asked again.
    EXPECT_EQ(asked.back(), c.next_model.empty() ? c.model : c.next_model);
    const std::string body = service.chat_requests().back().body;
    // Only a successful, non-empty first answer may appear in the next request's history.
    const bool answered = !first.text.empty() && first.ok;
    EXPECT_EQ(body.find("first question") != std::string::npos, answered) << body;
    // Failure texts and the app's "[Answer ...]" lines stay on screen and are never sent back to
    // the service.
    EXPECT_EQ(body.find("Request Failed"), std::string::npos) << body;
    EXPECT_EQ(body.find("[Answer"), std::string::npos) << body;
  }
}

// A gemma model is expected to get no systemInstruction field. Instead the system prompt is joined
// to the first user turn with a blank line ("Be brief.\n\nearlier").
TEST_F(ServiceRepliesTest, AGemmaModelGetsTheSystemPromptInItsFirstTurn) {
  server.on("/v1beta/models/", json_answer(gemini_text_answer("Hi.")), /*repeat=*/true);
  const std::vector<ChatMessage> conversation = {
      {"user", "earlier"}, {"assistant", "answer"}, {"user", "now"}};

  EXPECT_EQ(chat_completion(gemini_settings("gemma-3-27b-it"), conversation, "now", options),
            ChatResult::answer("Hi."));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path(), "/v1beta/models/gemma-3-27b-it:streamGenerateContent");
  EXPECT_EQ(requests[0].body,
            R"({"contents":[{"parts":[{"text":"Be brief.\n\nearlier"}],"role":"user"},)"
            R"({"parts":[{"text":"answer"}],"role":"model"},)"
            R"({"parts":[{"text":"now"}],"role":"user"}],)"
            R"("generationConfig":{"maxOutputTokens":2048,"temperature":0.7}})");
}

// Checks one request body against the fields the service's description names.
void expect_valid_gemini_body(const std::string& body) {
  // Top-level keys must be among the three the service names, roles are only user or model, and
  // every part is either non-blank text or inlineData with string data and mimeType.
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

// Exactly one token field is allowed: max_completion_tokens when talking to OpenAI itself,
// max_tokens for the compatible API. stream must be true, and each message must have a known role
// and non-blank string content.
void expect_valid_openai_body(const std::string& body, bool to_openai) {
  SCOPED_TRACE(body);
  const json document = json::parse(body);
  for (const auto& [key, value] : document.items()) {
    EXPECT_TRUE((std::set<std::string>{"max_completion_tokens", "max_tokens", "messages", "model",
                                       "stream", "temperature"}
                     .count(key)))
        << key;
  }
  EXPECT_EQ(document.contains("max_completion_tokens"), to_openai);
  EXPECT_EQ(document.contains("max_tokens"), !to_openai);
  EXPECT_EQ(document.value("stream", false), true);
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
// declined prompt, a prompt too long for the model, a note of the app's and an answer cut off:
// the prompts that got no answer and the app's own texts and lines stay on the screen only.
std::vector<ChatMessage> troubled_conversation() {
  // Builds the transcript the run loop leaves after a mixed series of prompts, so request bodies
  // can be checked for what is left out.
  AppState state;
  state.settings = default_settings();
  state.settings.voice_output = false;
  // Mirrors the run loop: push the prompt, attach it to the result, then let apply_chat_result
  // record the outcome.
  const auto ask = [&state](const std::string& prompt, ChatResult result) {
    state.messages.push_back({"user", prompt});
    result.prompt = prompt;
    apply_chat_result(state, std::move(result));
  };
  // A failed prompt, which must not be sent back.
  ask("first",
      ChatResult::failure("⚠️ Invalid API Key for Google Gemini.", ErrorCause::KeyProblem));
  // An empty answer, which must not be sent back either.
  ask("second", ChatResult::answer(""));
  // An empty answer carrying a decline note.
  ask("third", ChatResult::answer("",
                                  "Gemini declined this prompt: it contained words the "
                                  "service blocks."));
  // A 3000-character prompt that failed as too long.
  ask(std::string(3000, 'x'),
      ChatResult::failure("⚠️ This prompt is too long for the model.", ErrorCause::TooLong));
  // Adds one of the app's own notes to the transcript.
  note_settings_not_saved(state);
  // A partial answer with a cut-off note; the answer text goes back, the note does not.
  ask("fourth", ChatResult::answer("Half an answer", "[Answer cut off.]"));
  // The new prompt is left last, as chat_completion expects.
  state.messages.push_back({"user", "next"});
  return state.messages;
}

// Four settings are each sent twice, first with a real system prompt and then with a blank one,
// and every body is checked against the service's fields.
TEST_F(ServiceRepliesTest, EveryRequestBodyKeepsToTheServicesFields) {
  // The compatible API's prefix is registered ahead of /v1beta/ and answers in the OpenAI shape
  // that form reads.
  server.on("/v1beta/openai/", json_answer(openai_text_answer("c")), /*repeat=*/true);
  server.on("/v1beta/", json_answer(gemini_text_answer("g")), /*repeat=*/true);
  server.on("/v1/", json_answer(openai_text_answer("o")), /*repeat=*/true);
  const std::vector<ChatMessage> conversation = troubled_conversation();

  // " \n " trims to nothing, so the second round must send no system instruction or system
  // message.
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
    // Fixed order gemini, openai, o4-mini, compatible, so request i has form i % 4 across the 8
    // requests.
    for (const AiSettings* settings : {&gemini, &openai, &reasoning, &compatible}) {
      EXPECT_TRUE(chat_completion(*settings, conversation, "next", options).ok);
    }
  }

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 8u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const RecordedRequest& request = requests[i];
    // Only the Gemini request carries a query (alt=sse); no key appears in any URL.
    EXPECT_EQ(request.query(), i % 4 == 0 ? "alt=sse" : "") << "no key in any URL";
    // Requests 4 to 7 come from the round with the blank system prompt.
    const bool blank_system = i >= 4;
    switch (i % 4) {
      case 0: {
        expect_valid_gemini_body(request.body);
        EXPECT_EQ(request.header("x-goog-api-key"), "AIzaSyTESTKEY123");
        EXPECT_EQ(json::parse(request.body).contains("systemInstruction"), !blank_system);
        // Only what the user and the model said goes back, the cut-off answer without its line.
        EXPECT_NE(request.body.find(R"("contents":[{"parts":[{"text":"fourth"}],"role":"user"},)"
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
        // gpt-4o-mini (i % 4 == 1) sends a temperature, while o4-mini sends none.
        EXPECT_EQ(document.contains("temperature"), i % 4 == 1) << "o4-mini takes the default";
        EXPECT_EQ(document["messages"].front()["role"] == "system", !blank_system);
        EXPECT_EQ(request.header("authorization"), "Bearer sk-testkey-456");
        break;
      }
      default:
        // The compatible form uses max_tokens and the Gemini key as its bearer token.
        expect_valid_openai_body(request.body, false);
        EXPECT_EQ(request.header("authorization"), "Bearer AIzaSyCOMPAT");
    }
  }
}

// Two one-shot routes: a 400 rejecting the temperature, then a normal answer. The retry must omit
// temperature and return that answer.
TEST_F(ServiceRepliesTest, AModelThatTakesOnlyItsDefaultTemperatureIsAskedOnceMoreWithoutOne) {
  server.on(
      "/v1/chat/completions",
      json_answer(openai_error("Unsupported value: 'temperature' does not support 0.7 with "
                               "this model. Only the default (1) value is supported.",
                               "invalid_request_error", "\"temperature\"", "\"unsupported_value\""),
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
