// Streamed answers from services that pace their events: pieces arrive before the last event,
// and an answer cut short keeps its text with a line saying why.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chat/chat_completion.h"
#include "chat/stream_reply.h"
#include "chat_fixture.h"
#include "errors/classify_error.h"
#include "support/paced_server.h"
#include "support/wait.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// Builds one OpenAI-style chunk event. delta and finish are pasted in as raw JSON, so finish must
// be a quoted string such as "\"stop\"" or the default literal null. Each event ends with the
// blank line that separates stream events.
std::string openai_event(std::string_view delta, std::string_view finish = "null") {
  return R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":)" +
         std::string(delta) + R"(,"finish_reason":)" + std::string(finish) + "}]}\n\n";
}

// A Gemini event whose only part is flagged as a thought. The first test expects no piece from it.
// It uses \r\n\r\n separators, unlike openai_event.
const std::string GEMINI_THOUGHT =
    "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Let me think\",\"thought\":true}"
    "],\"role\":\"model\"},\"index\":0}]}\r\n\r\n";

// Settings for the Gemini provider with a test key and model. The model name reappears in the
// request line checked by the first test.
AiSettings gemini() {
  AiSettings settings = default_settings();
  settings.provider = "gemini";
  settings.gemini_key = "AIzaSyTESTKEY123";
  settings.model = "gemini-3.8-flash";
  return settings;
}

// The same for the OpenAI provider, used by the tests that check OpenAI event handling.
AiSettings openai() {
  AiSettings settings = default_settings();
  settings.provider = "openai";
  settings.openai_key = "sk-testkey-456";
  settings.model = "gpt-4o-mini";
  return settings;
}

// Records every streamed piece. on_text runs on whatever thread calls chat_completion, while the
// test thread reads pieces, so both sides take the mutex.
class StreamingTest : public ::testing::Test {
 protected:
  StreamingTest() {
    // Progress reports are discarded; the tests judge streaming only by the text pieces.
    options.progress = [](std::string_view) {};
    options.on_text = [this](std::string_view text) {
      std::lock_guard lock(mutex);
      pieces.emplace_back(text);
    };
  }

  // Sends both providers to the local paced server through variables set on env. The OpenAI root
  // carries /v1, while the Gemini root has no suffix because the Gemini request line already
  // starts with /v1beta.
  void point_at(const PacedServer& server) {
    env.set("ZANLI_GEMINI_API_ROOT", server.base_url());
    env.set("ZANLI_OPENAI_BASE_URL", server.base_url() + "/v1");
  }

  // Returns a copy taken under the lock, so callers can compare it without racing the streaming
  // thread.
  std::vector<std::string> pieces_so_far() {
    std::lock_guard lock(mutex);
    return pieces;
  }

  IsolatedEnvironment env;
  ChatOptions options;
  std::mutex mutex;
  std::vector<std::string> pieces;
};

// The server holds after two answer pieces until release(). Seeing exactly two pieces therefore
// shows that text is delivered before the final event is sent.
TEST_F(StreamingTest, GeminiPiecesArriveBeforeTheLastEventAndTheAnswerIsComplete) {
  PacedServer server({{200,
                       "text/event-stream",
                       {{0ms, GEMINI_THOUGHT},
                        {0ms, gemini_event("  Hello")},
                        {20ms, gemini_event(" there.")},
                        {0ms, PacedServer::HOLD},
                        {0ms, gemini_event(" Bye.", "STOP")}}}});
  point_at(server);
  ChatResult result;
  // chat_completion runs on its own thread because it blocks while the server is holding.
  std::thread job([&] { result = chat_completion(gemini(), {}, "hi", options); });
  // Two pieces means " there." has arrived after its 20ms pause. The leading spaces of "  Hello"
  // are expected to be trimmed to "Hello".
  EXPECT_TRUE(wait_until([&] { return pieces_so_far().size() == 2; }));
  EXPECT_EQ(pieces_so_far(), (std::vector<std::string>{"Hello", " there."}))
      << "thoughts are skipped, the answer starts at its first word";
  // Lets the held final event through so the call can finish. The job must be joined before result
  // is read.
  server.release();
  job.join();
  // The whole answer is the trimmed pieces joined with the last event's text.
  EXPECT_EQ(result, ChatResult::answer("Hello there. Bye."));
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.request_lines()[0],
            "POST /v1beta/models/gemini-3.8-flash:streamGenerateContent?alt=sse HTTP/1.1");
}

// Each case sends "Part one." and then ends in a different way. The text must be kept, with a stop
// line chosen by how the stream ended.
TEST_F(StreamingTest, AnAnswerCutShortKeepsItsTextWithALineSayingWhy) {
  struct Case {
    const char* name;
    PacedAnswer answer;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"error event",
       {200,
        "text/event-stream",
        {{0ms, gemini_event("Part one.")},
         {0ms,
          "data: {\"error\":{\"code\":500,\"message\":\"Internal\",\"status\":\"INTERNAL\"}}"
          "\r\n\r\n"}}},
       "[Answer cut off: the service reported an error.]"},
      {"dropped connection",
       {200, "text/event-stream", {{0ms, gemini_event("Part one.")}}, PacedEnd::Reset},
       "[Answer cut off: the connection was lost.]"},
      {"stall",
       {200, "text/event-stream", {{0ms, gemini_event("Part one.")}}, PacedEnd::Hang},
       "[Answer cut off: the service stopped sending.]"},
      {"length limit",
       {200, "text/event-stream", {{0ms, gemini_event("Part one.", "MAX_TOKENS")}}},
       "[Answer cut off: it reached the length limit.]"},
      {"safety after text",
       {200,
        "text/event-stream",
        {{0ms, gemini_event("Part one.")}, {0ms, gemini_event("", "SAFETY")}}},
       "[Answer stopped by the service's safety filter.]"},
  };
  // A 400ms limit makes the Hang case end with the stopped-sending line instead of waiting
  // indefinitely.
  options.stall_limit = 400ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so request_count counts only that case's requests.
    PacedServer server({c.answer});
    point_at(server);
    const ChatResult result = chat_completion(gemini(), {}, "hi", options);
    EXPECT_EQ(result, ChatResult::answer("Part one.", c.line));
    EXPECT_EQ(server.request_count(), 1u) << "once text is shown no other model is asked";
  }
}

// The first two replies fail before any text: a 503 JSON body, then a 200 stream whose first event
// is an error. Because nothing was shown yet, the call moves on each time, and the third reply
// answers, giving three requests.
TEST_F(StreamingTest, AnErrorBeforeAnyTextStillWalksTheModelChain) {
  PacedServer server({{503,
                       "application/json",
                       {{0ms,
                         "{\n  \"error\": {\n    \"code\": 503,\n    \"message\": \"The model is "
                         "overloaded.\",\n    \"status\": \"UNAVAILABLE\"\n  }\n}\n"}}},
                      {200,
                       "text/event-stream",
                       {{0ms,
                         "data: {\"error\":{\"code\":503,\"message\":\"high demand\",\"status\":"
                         "\"UNAVAILABLE\"}}\r\n\r\n"}}},
                      {200, "text/event-stream", {{0ms, gemini_event("Third.", "STOP")}}}});
  point_at(server);
  EXPECT_EQ(chat_completion(gemini(), {}, "hi", options), ChatResult::answer("Third."));
  EXPECT_EQ(server.request_count(), 3u);
}

// A decline that comes before any text yields an empty answer carrying the decline message, and no
// other model is asked.
TEST_F(StreamingTest, APromptDeclinedBeforeAnyTextIsHandledAsAWholeReplyWas) {
  struct Case {
    const char* name;
    std::string event;
    ChatResult expected;
  };
  const std::vector<Case> cases = {
      {"blocked prompt", "data: {\"promptFeedback\":{\"blockReason\":\"SAFETY\"}}\r\n\r\n",
       ChatResult::answer("", prompt_blocked_message("SAFETY"))},
      {"safety before text", gemini_event("", "SAFETY"),
       ChatResult::answer("", answer_stop_line("SAFETY", ""))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacedServer server({{200, "text/event-stream", {{0ms, c.event}}}});
    point_at(server);
    EXPECT_EQ(chat_completion(gemini(), {}, "hi", options), c.expected);
    EXPECT_EQ(server.request_count(), 1u) << "every model would decline it alike";
  }
}

// The server sends nothing and hangs. After 300ms the call must fail outright, because there is no
// text to keep under a cut-off line.
TEST_F(StreamingTest, AStallBeforeAnyTextIsAPlainFailure) {
  options.stall_limit = 300ms;
  PacedServer server({{200, "text/event-stream", {}, PacedEnd::Hang}});
  point_at(server);
  const ChatResult result = chat_completion(openai(), {}, "hi", options);
  EXPECT_EQ(result, ChatResult::failure(std::string(STREAM_STALLED_FAILURE)));
}

// A complete OpenAI stream needs both a finish reason and [DONE]. "stop" without [DONE] still
// counts as a lost connection. Keep-alive lines and an empty first content produce no text, and
// refusal text is returned as the answer.
TEST_F(StreamingTest, OpenAiIsCompleteWithAFinishReasonAndDone) {
  struct Case {
    const char* name;
    std::vector<PacedStep> steps;
    ChatResult expected;
  };
  const std::vector<Case> cases = {
      {"complete",
       {{0ms, openai_event(R"({"role":"assistant","content":""})")},
        {0ms, ": keep-alive\n\n"},
        {10ms, openai_event(R"({"content":"Four."})")},
        {0ms, openai_event("{}", "\"stop\"")},
        {0ms, "data: [DONE]\n\n"}},
       ChatResult::answer("Four.")},
      {"no [DONE]",
       {{0ms, openai_event(R"({"content":"Four."})")}, {0ms, openai_event("{}", "\"stop\"")}},
       ChatResult::answer("Four.", "[Answer cut off: the connection was lost.]")},
      {"length",
       {{0ms, openai_event(R"({"content":"Four"})")},
        {0ms, openai_event("{}", "\"length\"")},
        {0ms, "data: [DONE]\n\n"}},
       ChatResult::answer("Four", "[Answer cut off: it reached the length limit.]")},
      {"refusal",
       {{0ms, openai_event(R"({"refusal":"I can't help with that."})")},
        {0ms, openai_event("{}", "\"stop\"")},
        {0ms, "data: [DONE]\n\n"}},
       ChatResult::answer("I can't help with that.")},
      {"compatible API error array",
       {{0ms,
         R"([{"error": {"code": 400, "message": "API key not valid. Please pass a valid API key.", "status": "INVALID_ARGUMENT"}}])"}},
       ChatResult{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacedServer server({{200, "text/event-stream", c.steps}});
    point_at(server);
    const ChatResult result = chat_completion(openai(), {}, "hi", options);
    // Only the error-array case expects !ok. There, just the failure and its KeyProblem cause are
    // checked, and the text is printed on a mismatch.
    if (c.expected.ok) {
      EXPECT_EQ(result, c.expected);
    } else {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.cause, ErrorCause::KeyProblem) << result.text;
    }
  }
}

// The server sends "Half" and then hangs. Setting cancel after that piece must end the call
// quickly and keep "Half" with the stopped line.
TEST_F(StreamingTest, CancelEndsTheRequestAndKeepsTheTextSoFar) {
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  PacedServer server({{200, "text/event-stream", {{0ms, gemini_event("Half")}}, PacedEnd::Hang}});
  point_at(server);
  ChatResult result;
  const auto start = std::chrono::steady_clock::now();
  std::thread job([&] { result = chat_completion(gemini(), {}, "hi", options); });
  // Waits for the first piece, so that the cancel lands after text has been shown.
  EXPECT_TRUE(wait_until([&] { return !pieces_so_far().empty(); }));
  cancel = true;
  job.join();
  // The hang never ends by itself, so finishing within 5s shows that the cancel, not a timeout,
  // ended the request.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(result, ChatResult::answer("Half", std::string(STREAM_STOPPED_LINE)));
}

}  // namespace
}  // namespace zanli::test
