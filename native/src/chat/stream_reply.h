#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "process/run_tool.h"
#include "provider/service_reply.h"

namespace zanli {

// What the events of one streamed answer said so far.
struct StreamedReply {
  bool any_event = false;
  // The latest finish reason an event gave ("STOP" and "stop" included), with its message.
  std::string finish_reason;
  std::string finish_message;
  std::string block_reason;           // Gemini: the prompt itself was declined
  std::optional<ServiceError> error;  // an error sent as an event
  bool done = false;                  // OpenAI's closing "[DONE]"
};

// Reads one event of Gemini's streamGenerateContent (a generateContent reply each) into the
// reply; returns the answer text it carries, thoughts left out.
std::string read_gemini_event(std::string_view data, StreamedReply& reply);
// Reads one chat.completion.chunk event (or "[DONE]"); returns the text of its first choice's
// delta: the content or, when the model declined, its refusal.
std::string read_openai_event(std::string_view data, StreamedReply& reply);

// Whether the answer came to its end: Gemini's run ended well with the finish reason STOP;
// OpenAI's gave a finish reason and "[DONE]".
enum class StreamForm { Gemini, OpenAi };
bool stream_complete(StreamForm form, const ToolOutput& output, const StreamedReply& reply);

// The line put under an answer that did not come to its end: why it stopped (the user, the
// service, the connection). Empty for a complete answer and for one that stopped as asked.
inline constexpr std::string_view STREAM_STOPPED_LINE = "[Answer stopped.]";
std::string stream_stop_line(StreamForm form, const ToolOutput& output, const StreamedReply& reply);

// A stream that sent nothing for CHAT_STALL_LIMIT before any text came.
inline constexpr std::string_view STREAM_STALLED_FAILURE =
    "The service stopped answering: nothing came for 15 seconds.";

}  // namespace zanli
