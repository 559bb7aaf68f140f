/*
 * Turns each server-sent event of a streamed answer into its text while recording in a
 * StreamedReply what the events said: finish reasons, a declined prompt, an error document,
 * OpenAI's [DONE]. The caller passes every event to read_gemini_event or read_openai_event with
 * the same reply. Once the run has ended, it asks stream_complete and stream_stop_line about that
 * reply and the tool's output.
 */
#include "chat/stream_reply.h"

#include "errors/classify_error.h"

namespace zanli {

namespace {

using nlohmann::json;

std::string string_member(const json& object, const char* key) {
  const json* value = json_member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// An event that is an error document: the service gave up in the middle of the stream.
bool took_error(const json& document, StreamedReply& reply) {
  std::optional<ServiceError> error = find_service_error(document);
  if (!error) return false;
  reply.error = std::move(error);
  return true;
}

}  // namespace

std::string read_gemini_event(std::string_view data, StreamedReply& reply) {
  const std::optional<json> document = parse_json_document(data);
  // Data that does not parse as JSON is skipped and does not set any_event.
  if (!document) return {};
  reply.any_event = true;
  // An error event yields no text; the stored error then makes the stream incomplete and picks the
  // stop line.
  if (took_error(*document, reply)) return {};
  std::string text;
  for (const std::string& piece : gemini_reply_texts(*document)) text += piece;
  if (const json* feedback = json_member(*document, "promptFeedback")) {
    if (std::string reason = string_member(*feedback, "blockReason"); !reason.empty()) {
      reply.block_reason = std::move(reason);
    }
  }
  if (const json* candidates = json_member(*document, "candidates");
      candidates != nullptr && candidates->is_array()) {
    // Each candidate with a real finish reason overwrites the one before, so the last wins,
    // together with its message, which becomes empty when that candidate gives none.
    for (const json& candidate : *candidates) {
      std::string reason = string_member(candidate, "finishReason");
      if (reason.empty() || reason == "FINISH_REASON_UNSPECIFIED") continue;
      reply.finish_reason = std::move(reason);
      reply.finish_message = string_member(candidate, "finishMessage");
    }
  }
  return text;
}

std::string read_openai_event(std::string_view data, StreamedReply& reply) {
  // [DONE] is checked before parsing because it is not JSON.
  if (data == "[DONE]") {
    reply.done = true;
    return {};
  }
  const std::optional<json> document = parse_json_document(data);
  if (!document) return {};
  reply.any_event = true;
  if (took_error(*document, reply)) return {};
  const json* choices = json_member(*document, "choices");
  // The closing chunk with usage figures has no choices.
  if (choices == nullptr || !choices->is_array() || choices->empty()) return {};
  const json& choice = choices->front();
  // The finish reason is kept even when the chunk has no delta.
  if (std::string reason = string_member(choice, "finish_reason"); !reason.empty()) {
    reply.finish_reason = std::move(reason);
  }
  const json* delta = json_member(choice, "delta");
  if (delta == nullptr) return {};
  // A missing content or refusal member adds an empty string.
  return string_member(*delta, "content") + string_member(*delta, "refusal");
}

bool stream_complete(StreamForm form, const ToolOutput& output, const StreamedReply& reply) {
  if (reply.error) return false;
  // Gemini sends no closing marker, so a successful tool run plus a STOP reason stands for the
  // end.
  if (form == StreamForm::Gemini) return output.success() && reply.finish_reason == "STOP";
  return !reply.finish_reason.empty() && reply.done;
}

std::string stream_stop_line(StreamForm form, const ToolOutput& output,
                             const StreamedReply& reply) {
  // Order matters: a cancel comes first, then an error event, then the stall, size and time limits
  // (curl's exit code 28 is its timeout), then an unusual finish reason; only a normal end is
  // checked for completeness.
  if (output.cancelled) return std::string(STREAM_STOPPED_LINE);
  if (reply.error) return "[Answer cut off: the service reported an error.]";
  if (output.stalled) return "[Answer cut off: the service stopped sending.]";
  if (output.stdout_over_limit) return "[Answer cut off: it was too long.]";
  if (output.timed_out || output.exit_code == 28) return "[Answer cut off: it took too long.]";
  const bool normal_end =
      reply.finish_reason.empty() || reply.finish_reason == "STOP" || reply.finish_reason == "stop";
  if (!normal_end) return answer_stop_line(reply.finish_reason, reply.finish_message);
  if (stream_complete(form, output, reply)) return {};
  // A normal or missing finish reason on an incomplete stream means the run ended early, such as
  // OpenAI's stop without [DONE].
  return "[Answer cut off: the connection was lost.]";
}

}  // namespace zanli
