#include <gtest/gtest.h>

#include <string>

#include "chat/chat_completion.h"
#include "chat/chat_fixture.h"
#include "conversation/conversation_state.h"
#include "provider/service_reply.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli::test {
namespace {

// A broken or hostile service: its reply is read only up to the cap and never becomes an
// answer, whatever its size.
TEST_F(ChatTest, AReplyPastTheByteCapIsNotTaken) {
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced);
    ScriptedResponse word = json_answer(openai_text_answer(std::string(10 << 20, 'a')));
    word.unannounced_length = !announced;
    server.on("/v1/chat/completions", word);
    const ChatResult result = chat_completion(openai_settings(), {}, "hi", options);
    EXPECT_FALSE(result.ok);
    EXPECT_LT(result.text.size(), 4096u);
  }
}

// A well-formed answer that carries a field nested past the limit is refused whole, though its
// text is where an answer's text belongs; one nested just within the limit is read.
TEST_F(ChatTest, AnAnswerNestedPastTheLimitIsNotRead) {
  const auto answer = [](int extra_depth) {
    // The answer's own nesting: object, "choices" array, choice, message.
    const auto n = static_cast<std::size_t>(extra_depth);
    return R"({"choices":[{"index":0,"message":{"content":"Hello","role":"assistant"},"x":)" +
           std::string(n, '[') + std::string(n, ']') + "}]}";
  };
  server.on("/v1/chat/completions", json_answer(answer(MAX_REPLY_JSON_DEPTH - 3)));
  const ChatResult within = chat_completion(openai_settings(), {}, "hi", options);
  EXPECT_TRUE(within.ok);
  EXPECT_EQ(within.text, "Hello");

  for (const int depth : {MAX_REPLY_JSON_DEPTH - 2, 100000}) {
    SCOPED_TRACE(depth);
    server.on("/v1/chat/completions", json_answer(answer(depth)));
    const ChatResult result = chat_completion(openai_settings(), {}, "hi", options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.text, "Hello");
  }
}

TEST(ReplyNesting, DocumentsNestedPastTheLimitAreNotRead) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(parse_json_document(nested(MAX_REPLY_JSON_DEPTH)));
  EXPECT_FALSE(parse_json_document(nested(MAX_REPLY_JSON_DEPTH + 1)));
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_json_document("{\"text\":\"" + std::string(1000, '[') + "\"}"));
}

TEST(ShortenAnswer, CutsLongAnswersAtACharacterWithAVisibleNote) {
  EXPECT_EQ(shorten_answer("Hello"), "Hello");
  const std::string full(MAX_ANSWER_BYTES, 'a');
  EXPECT_EQ(shorten_answer(full), full);

  // "é" is two bytes: the cut would fall inside one, so it falls before it.
  std::string long_answer = std::string(MAX_ANSWER_BYTES - 1, 'a');
  for (int i = 0; i < 1000; ++i) long_answer += "é";
  const std::string shortened = shorten_answer(long_answer);
  EXPECT_TRUE(is_valid_utf8(shortened));
  EXPECT_EQ(shortened, std::string(MAX_ANSWER_BYTES - 1, 'a') + "\n\n(answer shortened)");
}

}  // namespace
}  // namespace zanli::test
