// Streamed replies of any bytes, read in two pieces split anywhere: the same events as in one
// piece, each read as a Gemini and an OpenAI event, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "chat/stream_reply.h"
#include "provider/event_stream.h"

namespace {

std::vector<zanli::ServerEvent> decode(std::string_view text, std::size_t split) {
  zanli::EventStreamDecoder decoder;
  std::vector<zanli::ServerEvent> events = decoder.feed(text.substr(0, split));
  for (auto& event : decoder.feed(text.substr(split))) events.push_back(std::move(event));
  for (auto& event : decoder.finish()) events.push_back(std::move(event));
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<zanli::ServerEvent> whole = decode(text, text.size());
  if (decode(text, data[0] % (text.size() + 1)) != whole) std::abort();
  zanli::StreamedReply gemini, openai;
  for (const zanli::ServerEvent& event : whole) {
    (void)zanli::read_gemini_event(event.data, gemini);
    (void)zanli::read_openai_event(event.data, openai);
  }
  return 0;
}
