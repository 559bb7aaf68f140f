// The server-sent-events decoder, fed recorded streams of both services in pieces of every size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/event_stream.h"

namespace zanli::test {
namespace {

// A streamGenerateContent?alt=sse answer as Gemini writes it: CRLF line ends, one
// generateContent reply per event, the last with finishReason STOP and the usage figures.
const std::string GEMINI_STREAM =
    "data: {\"candidates\": [{\"content\": {\"parts\": [{\"text\": \"The\"}],\"role\": "
    "\"model\"},\"index\": 0}],\"usageMetadata\": {\"promptTokenCount\": 8,\"totalTokenCount\": "
    "8},\"modelVersion\": \"gemini-3.8-flash\"}\r\n\r\n"
    "data: {\"candidates\": [{\"content\": {\"parts\": [{\"text\": \" caf\xC3\xA9 opens at "
    "n\xE2\x80\xA6\"}],\"role\": \"model\"},\"index\": 0}],\"modelVersion\": "
    "\"gemini-3.8-flash\"}\r\n\r\n"
    "data: {\"candidates\": [{\"content\": {\"parts\": [{\"text\": \"ine \xF0\x9F\x98\x80.\"}],"
    "\"role\": \"model\"},\"finishReason\": \"STOP\",\"index\": 0}],\"usageMetadata\": "
    "{\"promptTokenCount\": 8,\"candidatesTokenCount\": 9,\"totalTokenCount\": 17},"
    "\"modelVersion\": \"gemini-3.8-flash\"}\r\n\r\n";

// A chat.completion.chunk stream as OpenAI writes it: LF line ends, a first chunk with the role
// and empty content, a keep-alive comment, the finish_reason chunk and [DONE].
const std::string OPENAI_STREAM =
    "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":"
    "\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\",\"content\":\"\"},"
    "\"logprobs\":null,\"finish_reason\":null}]}\n\n"
    ": keep-alive\n\n"
    "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":"
    "\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Hello \xE4\xBD\xA0\"},"
    "\"logprobs\":null,\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":"
    "\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"delta\":{},\"logprobs\":null,\"finish_reason\":"
    "\"stop\"}]}\n\n"
    "data: [DONE]\n\n";

std::vector<ServerEvent> decode_in_pieces(const std::string& stream, std::size_t piece) {
  EventStreamDecoder decoder;
  std::vector<ServerEvent> events;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    for (ServerEvent& event : decoder.feed(std::string_view(stream).substr(at, piece))) {
      events.push_back(std::move(event));
    }
  }
  for (ServerEvent& event : decoder.finish()) events.push_back(std::move(event));
  return events;
}

TEST(EventStreamDecoder, RecordedStreamsGiveTheSameEventsWhateverTheChunking) {
  for (const std::string* stream : {&GEMINI_STREAM, &OPENAI_STREAM}) {
    const std::vector<ServerEvent> whole = decode_in_pieces(*stream, stream->size());
    ASSERT_EQ(whole.size(), stream == &GEMINI_STREAM ? 3u : 4u);
    // Pieces of one byte split every multi-byte character (é, …, 😀, 你) between two reads.
    for (std::size_t piece : {1u, 2u, 3u, 5u, 7u, 64u}) {
      EXPECT_EQ(decode_in_pieces(*stream, piece), whole) << "pieces of " << piece;
    }
  }
  const std::vector<ServerEvent> gemini = decode_in_pieces(GEMINI_STREAM, 1);
  EXPECT_EQ(gemini[1].data.find('\r'), std::string::npos);
  EXPECT_NE(gemini[1].data.find("caf\xC3\xA9 opens at n\xE2\x80\xA6"), std::string::npos);
  EXPECT_NE(gemini[2].data.find("\xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_EQ(decode_in_pieces(OPENAI_STREAM, 1).back().data, "[DONE]");
}

TEST(EventStreamDecoder, FieldsCommentsAndTheLastEventWithoutABlankLine) {
  EventStreamDecoder decoder;
  auto events = decoder.feed(
      ":comment\r\nevent: error\ndata: first\ndata:second\nid: 7\nretry: 10\n\n\n\ndata: tail");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (ServerEvent{"error", "first\nsecond"}));
  EXPECT_EQ(decoder.finish(), (std::vector<ServerEvent>{{"", "tail"}}));
  EXPECT_EQ(decoder.other_text(), "");
}

TEST(EventStreamDecoder, WhatIsNoEventStreamIsKeptForReadingAsOneDocument) {
  const std::vector<std::string> bodies = {
      // An HTTP error body, pretty-printed.
      "{\n  \"error\": {\n    \"code\": 503,\n    \"message\": \"overloaded\"\n  }\n}\n",
      // Gemini's compatible API: an array around the error.
      "[{\"error\": {\"code\": 400, \"message\": \"bad\"}}]",
  };
  for (const std::string& body : bodies) {
    EventStreamDecoder decoder;
    std::size_t events = 0;
    for (char c : body) events += decoder.feed(std::string(1, c)).size();
    events += decoder.finish().size();
    EXPECT_EQ(events, 0u);
    EXPECT_EQ(decoder.other_text(), body.back() == '\n' ? body : body + "\n");
  }
  // A bare JSON error after the events.
  EventStreamDecoder decoder;
  EXPECT_EQ(decoder.feed("data: {\"a\":1}\n\n{\"error\":{\"code\":500}}\n").size(), 1u);
  EXPECT_EQ(decoder.other_text(), "{\"error\":{\"code\":500}}\n");
}

}  // namespace
}  // namespace zanli::test
