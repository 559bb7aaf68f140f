/*
 * Drives chat_completion against the fixture's local fake HTTP server and checks three things: the
 * returned ChatResult, the exact requests the server recorded (method, target, headers, body) and
 * the progress lines the options callback collected. Each test scripts replies per path prefix,
 * calls chat_completion with settings, a conversation, the prompt and options, then compares.
 * Gemini-form tests cover the request shape, the model fallback chain and how error replies are
 * classified. OpenAI-form tests cover bearer keys, the provider-driven base URL and outcome
 * mapping. Further tests cover the history window, missing keys, curl failures, and keys staying
 * out of every process command line while a request runs.
 */
#include "chat/chat_completion.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "chat/chat_request.h"
#include "chat_fixture.h"
#include "errors/classify_error.h"
#include "support/process.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// Roles alternate starting with "user" at entry 1, and contents are "m1".."mN". For example, 4
// gives user m1, assistant m2, user m3, assistant m4. Zero or a negative count gives an empty
// conversation.
std::vector<ChatMessage> conversation_of(int entries) {
  std::vector<ChatMessage> conversation;
  for (int i = 1; i <= entries; ++i) {
    conversation.push_back({i % 2 == 1 ? "user" : "assistant", "m" + std::to_string(i)});
  }
  return conversation;
}

TEST_F(ChatTest, GeminiRequestIsOneExactPostAndTheAnswerIsTrimmed) {
  server.on("/v1beta/models/", json_answer(gemini_text_answer("\\n  Hello there!  \\n")));
  AiSettings settings = gemini_settings();
  settings.gemini_key = "  AIzaSyTESTKEY123 ";
  // Quotes, a newline, a tab and non-ASCII letters; the expected body escapes the first three as
  // \" \n \t and passes the UTF-8 letters through unescaped.
  settings.system_prompt = "Trả lời \"ngắn\"\n\tthôi";
  // The C++ "\\" is one backslash, which the body must escape as \\, while the slash and é are
  // expected unescaped.
  const std::string prompt = "What's 2+2? \\ / é";

  // The conversation already ends with the prompt, yet the expected body holds the prompt once,
  // because the history window leaves out the last entry and the prompt is added on its own.
  const ChatResult result = chat_completion(settings, {{"user", prompt}}, prompt, options);

  EXPECT_EQ(result, ChatResult::answer("Hello there!"));
  ASSERT_EQ(server.request_count(), 1u);
  const RecordedRequest request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  // Streaming endpoint with alt=sse as the only query; the key travels in a header, never in the
  // URL.
  EXPECT_EQ(request.target, "/v1beta/models/gemini-3.8-flash:streamGenerateContent?alt=sse");
  EXPECT_EQ(request.header("x-goog-api-key"), "AIzaSyTESTKEY123");
  EXPECT_EQ(request.header("content-type"), "application/json");
  // The Gemini form is expected to send no authorization header at all, only x-goog-api-key.
  EXPECT_EQ(request.header("authorization"), "");
  // Member names come out in sorted order at every level (contents, generationConfig,
  // systemInstruction; parts before role), so the comparison is byte-exact.
  EXPECT_EQ(request.body,
            R"({"contents":[{"parts":[{"text":"What's 2+2? \\ / é"}],"role":"user"}],)"
            R"("generationConfig":{"maxOutputTokens":2048,"temperature":0.7},)"
            R"("systemInstruction":{"parts":[{"text":"Trả lời \"ngắn\"\n\tthôi"}]}})");
  // A first-try success writes nothing to the progress log.
  EXPECT_TRUE(progress_lines().empty());
}

TEST_F(ChatTest, OpenAiRequestIsOneExactPostWithBearerKey) {
  // Only this exact path is scripted, so a request to any other target would get no scripted
  // answer and the test would fail.
  server.on("/v1/chat/completions", json_answer(openai_text_answer(" Four. ")));
  AiSettings settings = openai_settings();
  // A mixed-case provider name is still expected to pick the OpenAI form.
  settings.provider = "OpenAI";
  settings.openai_key = "";
  // With openai_key empty, the general api_key is expected to be used instead, trimmed to
  // "sk-from-api-key" in the Bearer header.
  settings.api_key = " sk-from-api-key ";

  const ChatResult result = chat_completion(settings, {{"user", "2+2?"}}, "2+2?", options);

  EXPECT_EQ(result, ChatResult::answer("Four."));
  ASSERT_EQ(server.request_count(), 1u);
  const RecordedRequest request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/chat/completions");
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.header("authorization"), "Bearer sk-from-api-key");
  // The system prompt is sent as the first message with role system; the OpenAI form uses
  // max_completion_tokens and stream:true, with keys sorted.
  EXPECT_EQ(request.body,
            R"({"max_completion_tokens":2048,"messages":[{"content":"Be brief.","role":"system"},)"
            R"({"content":"2+2?","role":"user"}],"model":"gpt-4o-mini","stream":true,)"
            R"("temperature":0.7})");
}

// For provider "openai", a blank model or one that names a Gemini model is replaced with
// gpt-4o-mini, while any other model is sent verbatim, surrounding spaces included. A provider
// outside the known ones is sent in the OpenAI form to Gemini's compatible path with the Gemini
// key.
TEST_F(ChatTest, OpenAiFormModelAndBaseUrlFollowTheProvider) {
  struct Case {
    std::string provider, model, expected_target, expected_model_member, expected_key;
  };
  const std::vector<Case> cases = {
      {"openai", "gemini-3.8-flash", "/v1/chat/completions", R"("model":"gpt-4o-mini")",
       "Bearer sk-testkey-456"},
      {"openai", "   ", "/v1/chat/completions", R"("model":"gpt-4o-mini")",
       "Bearer sk-testkey-456"},
      {"openai", " gpt-4o ", "/v1/chat/completions", R"("model":" gpt-4o ")",
       "Bearer sk-testkey-456"},
      // A provider the app does not know takes the OpenAI form at Gemini's compatible API.
      {"groq", "llama-3", "/v1beta/openai/chat/completions", R"("model":"llama-3")",
       "Bearer AIzaSyGEMINI"},
  };
  // One catch-all route with repeat=true answers every case in the loop.
  server.on("/", json_answer(openai_text_answer("ok")), /*repeat=*/true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.model);
    AiSettings settings = openai_settings(c.model);
    settings.provider = c.provider;
    settings.gemini_key = "AIzaSyGEMINI";
    // Counting before and after isolates this case's single request on the shared server.
    const std::size_t before = server.request_count();
    EXPECT_EQ(chat_completion(settings, {{"user", "hi"}}, "hi", options), ChatResult::answer("ok"));
    ASSERT_EQ(server.request_count(), before + 1);
    const RecordedRequest request = server.requests().back();
    EXPECT_EQ(request.target, c.expected_target);
    // Only the model member is searched for, since the rest of the body is covered by other tests.
    EXPECT_NE(request.body.find(c.expected_model_member), std::string::npos) << request.body;
    EXPECT_EQ(request.header("authorization"), c.expected_key);
  }
}

// history_window keeps at most the six entries just before the last one and drops that last entry,
// which is the prompt.
TEST(HistoryWindow, SendsTheSixEntriesBeforeThePrompt) {
  EXPECT_TRUE(history_window({}).empty());
  // One entry is only the prompt, so nothing comes before it.
  EXPECT_TRUE(history_window(conversation_of(1)).empty());
  const auto seven = conversation_of(7);
  const auto window_of_seven = history_window(seven);
  // Seven entries: the last (m7) is dropped, leaving m1..m6, exactly six.
  ASSERT_EQ(window_of_seven.size(), 6u);
  EXPECT_EQ(window_of_seven.front().content, "m1");
  const auto ten = conversation_of(10);
  const auto window_of_ten = history_window(ten);
  ASSERT_EQ(window_of_ten.size(), 6u);
  // Ten entries: m10 is dropped and the six before it are m4..m9.
  EXPECT_EQ(window_of_ten.front().content, "m4");
  EXPECT_EQ(window_of_ten.back().content, "m9");
}

// One conversation is sent through both forms to compare role mapping. Gemini maps assistant to
// "model" and anything else, system included, to "user". OpenAI passes each role through
// unchanged.
TEST_F(ChatTest, TenEntryConversationSendsEntriesFourToNineThenThePromptOnce) {
  server.on("/v1beta/", json_answer(gemini_text_answer("g")));
  server.on("/v1/", json_answer(openai_text_answer("o")));
  auto conversation = conversation_of(10);
  // Index 5 is entry m6, which falls inside the window of m4..m9.
  conversation[5].role = "system";  // entry 6: neither user nor assistant
  // The last entry becomes the prompt itself; it is dropped from the window and appended once as
  // the final turn.
  conversation[9] = {"user", "prompt"};

  ASSERT_TRUE(chat_completion(gemini_settings(), conversation, "prompt", options).ok);
  ASSERT_TRUE(chat_completion(openai_settings(), conversation, "prompt", options).ok);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // In the Gemini body m6 appears with role "user" although it was stored as system.
  EXPECT_EQ(requests[0].body, R"({"contents":[)"
                              R"({"parts":[{"text":"m4"}],"role":"model"},)"
                              R"({"parts":[{"text":"m5"}],"role":"user"},)"
                              R"({"parts":[{"text":"m6"}],"role":"user"},)"
                              R"({"parts":[{"text":"m7"}],"role":"user"},)"
                              R"({"parts":[{"text":"m8"}],"role":"model"},)"
                              R"({"parts":[{"text":"m9"}],"role":"user"},)"
                              R"({"parts":[{"text":"prompt"}],"role":"user"}],)"
                              R"("generationConfig":{"maxOutputTokens":2048,"temperature":0.7},)"
                              R"("systemInstruction":{"parts":[{"text":"Be brief."}]}})");
  // In the OpenAI body m6 keeps role "system", after the real system prompt.
  EXPECT_EQ(requests[1].body,
            R"({"max_completion_tokens":2048,"messages":[{"content":"Be brief.","role":"system"},)"
            R"({"content":"m4","role":"assistant"},{"content":"m5","role":"user"},)"
            R"({"content":"m6","role":"system"},{"content":"m7","role":"user"},)"
            R"({"content":"m8","role":"assistant"},{"content":"m9","role":"user"},)"
            R"({"content":"prompt","role":"user"}],"model":"gpt-4o-mini","stream":true,)"
            R"("temperature":0.7})");
}

// Every chat request gets a 503. Asking gemini-3.5-flash-lite walks its chain of three models
// once, and the final failure is classified as Busy.
TEST_F(ChatTest, Gemini503OnEveryModelWalksTheChainAndReportsTheAskedModelsFailure) {
  const std::vector<std::string> messages = {"Model overloaded", "Try later",
                                             "This model is experiencing high demand"};
  // The handler lambda captures served by reference; each call takes the next message, cycling
  // through the three by index modulo 3.
  int served = 0;
  server.on("/v1beta/models/", [&](const RecordedRequest&) {
    return json_answer(gemini_error(503, messages[static_cast<std::size_t>(served++ % 3)]), 503);
  });

  const ChatResult result =
      chat_completion(gemini_settings("gemini-3.5-flash-lite"), {{"user", "hi"}}, "hi", options);

  EXPECT_EQ(result, ChatResult::failure(classify_error("gemini", messages[2]), ErrorCause::Busy));
  EXPECT_TRUE(result.text.starts_with("⚠️ AI service temporarily under high load"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The asked model comes first, then the remaining built-ins in chain order.
  EXPECT_EQ(requests[0].path(), "/v1beta/models/gemini-3.5-flash-lite:streamGenerateContent");
  EXPECT_EQ(requests[1].path(), "/v1beta/models/gemini-3.8-flash:streamGenerateContent");
  EXPECT_EQ(requests[2].path(), "/v1beta/models/gemini-3.7-flash:streamGenerateContent");
  // Only the path names the model, so the first and third bodies are identical.
  EXPECT_EQ(requests[0].body, requests[2].body);
  // The service's own words go to the log only.
  std::vector<std::string> fallbacks;
  // Only fallback lines are kept; one is expected per model asked, the last included.
  for (const std::string& line : progress_lines()) {
    if (line.starts_with("[Gemini] Model ")) fallbacks.push_back(line);
  }
  EXPECT_EQ(
      fallbacks,
      (std::vector<std::string>{
          "[Gemini] Model gemini-3.5-flash-lite unavailable (code: 503), trying fallback...\n",
          "[Gemini] Model gemini-3.8-flash unavailable (code: 503), trying fallback...\n",
          "[Gemini] Model gemini-3.7-flash unavailable (code: 503), trying fallback...\n"}));
}

// The chain starts with the stored model. A built-in name is followed by the other built-ins in
// the order 3.8-flash, 3.5-flash-lite, 3.7-flash. An unknown name is followed by all three.
// gemini-3.8-flash, an empty name or a blank one gives just the three built-ins.
TEST(GeminiModelChain, StartsFromTheStoredModelWhateverItsName) {
  using Chain = std::vector<std::string>;
  // gemini-3.7-flash leads, and the remaining two follow in the fixed order.
  EXPECT_EQ(gemini_model_chain("gemini-3.7-flash"),
            (Chain{"gemini-3.7-flash", "gemini-3.8-flash", "gemini-3.5-flash-lite"}));
  EXPECT_EQ(gemini_model_chain("gemini-3.5-flash-lite"),
            (Chain{"gemini-3.5-flash-lite", "gemini-3.8-flash", "gemini-3.7-flash"}));
  // Names outside the built-ins, including a gemma model, are kept as the first entry.
  for (const char* shown : {"gemini-9-pro", "gemma-3-27b-it"}) {
    EXPECT_EQ(gemini_model_chain(shown),
              (Chain{shown, "gemini-3.8-flash", "gemini-3.5-flash-lite", "gemini-3.7-flash"}));
  }
  // A blank name is treated like the default model and not kept as an entry.
  for (const char* other : {"gemini-3.8-flash", "", "  "}) {
    EXPECT_EQ(gemini_model_chain(other),
              (Chain{"gemini-3.8-flash", "gemini-3.5-flash-lite", "gemini-3.7-flash"}));
  }
}

// Each case scripts a first reply and then a normal answer "second". falls_back says whether the
// next model in the chain is asked. progress_code is the code expected in the fallback log line,
// and an empty value means no such line.
TEST_F(ChatTest, GeminiFallbackDecisionFollowsCodeAndCaseSensitiveMessage) {
  // A case pairs the first reply body with the expected fallback decision and logged code.
  struct Case {
    std::string first_answer;
    bool falls_back;
    std::string progress_code;
  };
  // 9223372036854775808 is one past the largest signed 64-bit value, so it counts as 0 and only
  // "not found" decides. 503.0 is a fraction-form number: it logs code 0, yet still falls back.
  const std::vector<Case> cases = {
      // The asked model is missing: the auto-heal replaces it, no stand-in is asked.
      {gemini_error(404, "models/gemini-9 is not found for API version v1beta"), false, ""},
      {gemini_error(429, "The model is under high demand"), true, "429"},
      // An internal error is said as one sentence; another model would not change it.
      {gemini_error(500, "Backend UNAVAILABLE"), false, ""},
      {gemini_error(500, "Model Not Found"), false, ""},
      // The error document may come as a top-level array.
      {R"([{"error":{"code":503,"message":"Overloaded","status":"UNAVAILABLE"}}])", true, "503"},
      // A code outside the signed 64-bit range or a fraction counts as 0; the words still count.
      {R"({"error":{"code":9223372036854775808,"message":"x not found"}})", false, ""},
      {R"({"error":{"code":503.0,"message":"Overloaded"}})", true, "0"},
      {R"({"error":{"code":503}})", true, "503"},
      // An answer of only thoughts is an unexpected response: the next model is tried silently.
      {R"({"candidates":[{"content":{"parts":[{"text":"hmm","thought":true}]}}]})", true, ""},
      {R"({"candidates":[]})", true, ""},
      {"<html>Bad Gateway</html>", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_answer);
    // A fresh server per case restarts the request count and the queue of scripted replies; the
    // environment variable is pointed at it before the call.
    FakeHttpServer fake;
    env.set("ZANLI_GEMINI_API_ROOT", fake.base_url());
    // Two non-repeating routes on "/": the test expects the first request to get the case's reply
    // and the second to get "second".
    fake.on("/", json_answer(c.first_answer));
    fake.on("/", json_answer(gemini_text_answer("second")));
    // The fixture's progress vector accumulates across cases, so it is emptied before each run.
    progress.clear();

    const ChatResult result = chat_completion(gemini_settings(), {{"user", "q"}}, "q", options);

    // When no fallback happens, the first failure ends the call, so ok mirrors falls_back.
    EXPECT_EQ(result.ok, c.falls_back) << result.text;
    // Either exactly one request or one per model tried.
    EXPECT_EQ(fake.request_count(), c.falls_back ? 2u : 1u);
    if (c.falls_back) {
      EXPECT_EQ(result.text, "second");
    }
    std::vector<std::string> lines;
    for (const std::string& line : progress_lines()) {
      if (line.starts_with("[Gemini] Model ")) lines.push_back(line);
    }
    // Silent fallbacks (thought-only answers, empty candidates, HTML) must leave no "[Gemini]
    // Model" line.
    if (c.progress_code.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines,
                std::vector<std::string>{"[Gemini] Model gemini-3.8-flash unavailable (code: " +
                                         c.progress_code + "), trying fallback...\n"});
    }
  }
}

// A 400 naming an invalid key is reported straight away, with no other model tried and nothing
// logged.
TEST_F(ChatTest, GeminiInvalidKeyIsReportedAtOnceWithoutFallback) {
  server.on("/",
            json_answer(gemini_error(400, "API key not valid. Please pass a valid API key."), 400));
  AiSettings settings = gemini_settings();
  // Provider capitalised as "Gemini" still selects the Gemini form.
  settings.provider = "Gemini";

  const ChatResult result = chat_completion(settings, {{"user", "q"}}, "q", options);

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.text.starts_with("⚠️ Invalid API Key for Google Gemini.")) << result.text;
  // Exactly one request: an invalid key is not retried on other models.
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(progress_lines().empty());
}

// Thought parts are skipped, as are parts without text, non-object candidates and content that is
// not an object. The texts of the remaining parts are joined across candidates: " Hel" + "lo "
// gives " Hello ", which is trimmed to "Hello".
TEST_F(ChatTest, GeminiAnswerJoinsPartsOfAllCandidatesSkippingThoughts) {
  server.on("/", json_answer(R"({"candidates":[)"
                             R"({"content":{"parts":[{"text":"I think...","thought":true},)"
                             R"({"text":" Hel","thought":false},7,{"inlineData":{}}]}},)"
                             R"("junk",{"content":"none"},)"
                             R"({"content":{"parts":[{"text":"lo "}]}}]})"));
  // Success here means no fallback request was needed.
  EXPECT_EQ(chat_completion(gemini_settings(), {{"user", "q"}}, "q", options),
            ChatResult::answer("Hello"));
}

// Each case serves one error body to every model. A 400 with an unknown message is shown as its
// message. A 429 exhausted reply is classified as a quota limit after walking all three models. A
// non-string message falls back to "Gemini API Error" while code 401 still marks a key problem. An
// error that is a plain string gives the generic text with cause Other.
TEST_F(ChatTest, GeminiErrorDocumentVariants) {
  struct Case {
    std::string body;
    std::string expected;
    ErrorCause cause;
    std::size_t requests;
  };
  // The requests column is the number of models asked: 3 when the chain is walked, 1 when it is
  // not.
  const std::vector<Case> cases = {
      {R"({"error":{"code":400,"message":"Request payload size exceeds the limit"}})",
       "Request payload size exceeds the limit", ErrorCause::Other, 1},
      // A quota used up for now: the stand-ins are asked, and the asked model's failure shown.
      {R"x([{"error":{"code":429,"message":"Resource has been exhausted (RESOURCE_EXHAUSTED)"}}])x",
       classify_error("gemini", "exceeded your current quota"), ErrorCause::RateLimited, 3},
      {R"({"error":{"code":401,"message":17}})", "Gemini API Error", ErrorCause::KeyProblem, 1},
      {R"({"error":"denied"})", "Gemini API Error", ErrorCause::Other, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FakeHttpServer fake;
    env.set("ZANLI_GEMINI_API_ROOT", fake.base_url());
    // repeat=true lets every model in the chain receive the same body.
    fake.on("/", json_answer(c.body), /*repeat=*/true);
    EXPECT_EQ(chat_completion(gemini_settings(), {{"user", "q"}}, "q", options),
              ChatResult::failure(c.expected, c.cause));
    EXPECT_EQ(fake.request_count(), c.requests);
  }
}

// A 502 HTML reply on every Gemini model and a non-JSON 200 reply from OpenAI each become one
// fixed sentence naming the HTTP status. The log keeps up to 200 bytes of the reply with the key
// masked.
TEST_F(ChatTest, UnreadableRepliesAreOneSentenceAndTheLogHoldsTheirStartWithoutTheKey) {
  // The reply echoes the key, runs past 200 bytes and breaks lines.
  std::string long_body = "<html>\nAIzaSyTESTKEY123 ";
  // 200 two-byte letters make 400 bytes, well past the 200-byte excerpt.
  for (int i = 0; i < 200; ++i) long_body += "é";
  // The same 502 reply is served to every model in the chain.
  ScriptedResponse gateway = json_answer(long_body, 502);
  server.on("/v1beta/", gateway, /*repeat=*/true);
  // The reply starts with byte 0xFF, which is neither valid UTF-8 nor JSON.
  server.on("/v1/", json_answer("\xff{oops"));

  EXPECT_EQ(chat_completion(gemini_settings(), {{"user", "q"}}, "q", options),
            ChatResult::failure("⚠️ Google Gemini sent a reply the app cannot read (HTTP 502). "
                                "Please try again in a moment."));
  // All three chain models are asked, one after another.
  EXPECT_EQ(server.request_count(), 3u);
  const auto lines = progress_lines();
  // One "Unreadable reply" line per model asked, and no other lines.
  ASSERT_EQ(lines.size(), 3u);
  const std::string prefix = "[Gemini] Unreadable reply (HTTP 502): ";
  ASSERT_TRUE(lines[0].starts_with(prefix)) << lines[0];
  // Strips the prefix and the trailing newline, leaving only the excerpt.
  const std::string excerpt = lines[0].substr(prefix.size(), lines[0].size() - prefix.size() - 1);
  EXPECT_LE(excerpt.size(), 200u);
  // The newline became a space and the key became ***, so the excerpt reads "<html> *** é".
  EXPECT_TRUE(excerpt.starts_with("<html> *** é")) << excerpt;
  // Also checked directly: the key text never reaches the log.
  EXPECT_EQ(lines[0].find("AIzaSyTESTKEY123"), std::string::npos);
  EXPECT_EQ(
      chat_completion(openai_settings(), {{"user", "q"}}, "q", options),
      ChatResult::failure("⚠️ OpenAI sent a reply the app cannot read (HTTP 200). Please try "
                          "again in a moment."));
}

// Each case serves one body and status to the OpenAI form and expects one fixed ChatResult.
TEST_F(ChatTest, OpenAiOutcomes) {
  struct Case {
    std::string body;
    int status;
    ChatResult expected;
  };
  // A white-space-only answer is still a success with empty text. A 404 names the model from
  // settings, not the one in the message. An error without a message gives "OpenAI API Error" at
  // 400 and the internal-error text at 500. A success-shaped body under status 500, or a null
  // content, is an unreadable reply.
  const std::vector<Case> cases = {
      {openai_text_answer(" \\n\\t "), 200, ChatResult::answer("")},
      {R"x({"error":{"message":"Incorrect API key provided: sk-x. (invalid_api_key)"}})x", 401,
       ChatResult::failure(classify_error("openai", "invalid_api_key"), ErrorCause::KeyProblem)},
      {R"({"error":{"message":"The model `gpt-9` does not exist","type":"x"}})", 404,
       ChatResult::failure(
           "⚠️ OpenAI does not offer the model gpt-4o-mini (any more, or not to "
           "this key).\n\n👉 Choose another model on the phone (scan [SELECT]).",
           ErrorCause::ModelMissing)},
      {R"({"error":{"code":"x"}})", 400, ChatResult::failure("OpenAI API Error")},
      {R"({"error":{"code":"x"}})", 500,
       ChatResult::failure("⚠️ OpenAI had an internal error. Please try again.",
                           ErrorCause::ServerError)},
      {R"({"choices":[]})", 500,
       ChatResult::failure(unreadable_reply_message(ProviderName::OpenAi, 500))},
      {R"({"choices":[{"message":{"content":null}}]})", 500,
       ChatResult::failure(unreadable_reply_message(ProviderName::OpenAi, 500))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FakeHttpServer fake;
    // The base URL includes /v1, matching the /v1/chat/completions path the form appends.
    env.set("ZANLI_OPENAI_BASE_URL", fake.base_url() + "/v1");
    fake.on("/", json_answer(c.body, c.status), /*repeat=*/true);
    EXPECT_EQ(chat_completion(openai_settings(), {{"user", "q"}}, "q", options), c.expected);
    // The text after << is the failure message gtest prints if the count differs.
    EXPECT_EQ(fake.request_count(), 1u) << "the OpenAI form never retries";
  }
}

// Keys that trim to nothing count as missing. Each form ignores the other service's key, even when
// that key is filled in.
TEST_F(ChatTest, MissingKeyAsksForOneWithoutAnyRequest) {
  AiSettings gemini = gemini_settings();
  // Both the Gemini key and the general key are blank after trimming.
  gemini.gemini_key = "   ";
  gemini.api_key = " \t";
  // Only the OpenAI key is set, and the Gemini form must not borrow it.
  gemini.openai_key = "sk-not-for-gemini";
  AiSettings openai = openai_settings();
  openai.openai_key = "";
  openai.api_key = "  ";
  // The reverse case: only the Gemini key is set, and the OpenAI form must not borrow it.
  openai.gemini_key = "AIzaSy-not-for-openai";

  EXPECT_EQ(chat_completion(gemini, {{"user", "q"}}, "q", options),
            ChatResult::failure("Google Gemini API Key required.\nPress [SELECT] to scan the Phone "
                                "QR code to link your free account.",
                                ErrorCause::KeyProblem));
  EXPECT_EQ(chat_completion(openai, {{"user", "q"}}, "q", options),
            ChatResult::failure("OpenAI (ChatGPT) API Key required.\nPress [SELECT] to scan the "
                                "Phone QR code to link your account.",
                                ErrorCause::KeyProblem));
  // A missing key is found before any request is made.
  EXPECT_EQ(server.request_count(), 0u);
}

// The server answers only after 20 s, while the chat limits are 5 s and 500 ms. The expected
// failure quotes curl's exit code 28, its timeout code, in the form Some(28).
TEST_F(ChatTest, CurlTimeOutOnEveryModelGivesSome28) {
  ScriptedResponse slow = json_answer(gemini_text_answer("too late"));
  // The delay is longer than either chat limit set below.
  slow.delay = 20s;
  server.on("/", slow, /*repeat=*/true);
  // Replaces the chat limits so the request gives up long before the 20 s delay ends.
  options.chat_limits = {5s, 500ms};

  const ChatResult result = chat_completion(gemini_settings(), {{"user", "q"}}, "q", options);

  // A timeout is expected as a plain network failure, not a classified service error.
  EXPECT_EQ(result, ChatResult::failure("Network request failed (curl code: Some(28))"));
  // No fallback line is expected for a timeout.
  EXPECT_TRUE(progress_lines().empty());
}

TEST_F(ChatTest, RefusedConnectionIsANetworkFailureOfTheOpenAiForm) {
  // A loopback port with no listener makes curl fail to connect, which is exit code 7.
  env.set("ZANLI_OPENAI_BASE_URL", "http://127.0.0.1:" + std::to_string(free_loopback_port()));
  EXPECT_EQ(chat_completion(openai_settings(), {{"user", "q"}}, "q", options),
            ChatResult::failure("Network request failed (curl code: Some(7))"));
}

// PATH points at an empty directory, so curl cannot be started. Both forms report the operating
// system's error 2 (no such file).
TEST_F(ChatTest, MissingCurlIsAStartError) {
  TempDir empty_path;
  env.set("PATH", empty_path.path());
  // The same start error text is expected from both forms.
  const std::string expected = "Failed to run curl: No such file or directory (os error 2)";
  EXPECT_EQ(chat_completion(gemini_settings(), {{"user", "q"}}, "q", options),
            ChatResult::failure(expected));
  EXPECT_EQ(chat_completion(openai_settings(), {{"user", "q"}}, "q", options),
            ChatResult::failure(expected));
}

// Scans /proc for numeric process directories and reads each cmdline, whose arguments are
// NUL-separated. It returns "pid: cmdline" for each that contains needle, or an empty list if
// /proc cannot be opened.
std::vector<std::string> command_lines_containing(const std::string& needle) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    // Skips entries such as "self", "." and "..", which are not process ids.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ended since readdir gives an unopened stream, whose read yields an empty
    // string and no match.
    std::ifstream file("/proc/" + name + "/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(file)), {});
    // The raw cmdline, NULs included, is kept in the result so a failure shows the whole argument
    // list.
    if (cmdline.find(needle) != std::string::npos) found.push_back(name + ": " + cmdline);
  }
  closedir(proc);
  return found;
}

// Each request is held open for 1.5 s. Once the server has seen it, the curl process is still
// alive, and /proc is scanned for the key while it runs.
TEST_F(ChatTest, KeyIsInNoCommandLineWhileRequestsAreInFlight) {
  // Keys built at run time so that this test's own command line cannot hold them.
  const std::string gemini_key = "AIzaSy" + std::to_string(::getpid()) + "SECRETGEMINI";
  // getpid makes each key unique to this test run, so only a process that was handed the key can
  // match it.
  const std::string openai_key = "sk-" + std::to_string(::getpid()) + "SECRETOPENAI";
  ScriptedResponse slow_gemini = json_answer(gemini_text_answer("g"));
  // The delay keeps curl running long enough for the /proc scan.
  slow_gemini.delay = 1500ms;
  ScriptedResponse slow_openai = json_answer(openai_text_answer("o"));
  slow_openai.delay = 1500ms;
  server.on("/v1beta/", slow_gemini);
  server.on("/v1/", slow_openai);

  AiSettings gemini = gemini_settings();
  gemini.gemini_key = gemini_key;
  AiSettings openai = openai_settings();
  openai.openai_key = openai_key;
  ChatResult gemini_result, openai_result;
  // An empty conversation with prompt "q"; chat_completion runs on its own thread so this thread
  // can scan while it waits.
  std::thread gemini_job([&] { gemini_result = chat_completion(gemini, {}, "q", options); });
  // Waiting for the first recorded request means curl is running and connected before the scan.
  ASSERT_TRUE(server.wait_for_requests(1, 30s));
  // The key must not appear in any command line while curl is running.
  EXPECT_EQ(command_lines_containing(gemini_key), std::vector<std::string>{});
  // The Gemini job is joined before the OpenAI job starts, so requests[0] is Gemini's and
  // requests[1] is OpenAI's.
  gemini_job.join();
  std::thread openai_job([&] { openai_result = chat_completion(openai, {}, "q", options); });
  ASSERT_TRUE(server.wait_for_requests(2, 30s));
  EXPECT_EQ(command_lines_containing(openai_key), std::vector<std::string>{});
  openai_job.join();

  EXPECT_EQ(gemini_result, ChatResult::answer("g"));
  EXPECT_EQ(openai_result, ChatResult::answer("o"));
  const auto requests = server.requests();
  // Only alt=sse is in the query; the key reached the server through the header checked on the
  // next line.
  EXPECT_EQ(requests[0].query(), "alt=sse");
  EXPECT_EQ(requests[0].header("x-goog-api-key"), gemini_key);
  EXPECT_EQ(requests[1].header("authorization"), "Bearer " + openai_key);
}

}  // namespace
}  // namespace zanli::test
