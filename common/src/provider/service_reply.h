#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "provider/error_cause.h"

// Reading what the AI services answer: their error documents and Gemini's generateContent reply,
// for the chat and for dictation alike.
namespace zanli {

// A JSON document, or nothing when the text is not JSON or nests deeper than
// MAX_REPLY_JSON_DEPTH.
std::optional<nlohmann::json> parse_json_document(std::string_view text);
// The member `key` of an object; null when the value is not an object or has no such member.
const nlohmann::json* json_member(const nlohmann::json& object, const char* key);

// A service error document: {"error": {...}} or the same object as the first element of a
// top-level array.
struct ServiceError {
  std::int64_t code = 0;               // 0 when missing or not a 64-bit integer
  std::optional<std::string> message;  // empty when missing or not a string
  // Gemini (google.rpc.Status): the canonical code name ("RESOURCE_EXHAUSTED") and the
  // "reason" of each details[] entry ("API_KEY_INVALID", "SERVICE_DISABLED").
  std::string status;
  std::vector<std::string> reasons;
  // A QuotaFailure detail naming a quota whose value is 0: the key may not use this model at all.
  bool zero_quota = false;
  // OpenAI: "code" when it is a string ("invalid_api_key"), "type" and "param".
  std::string code_name;
  std::string type;
  std::string param;
};
std::optional<ServiceError> find_service_error(const nlohmann::json& document);

// The cause an error document names; http_status is the reply's HTTP status, 0 when unknown.
ErrorCause error_cause(const ServiceError& error, int http_status);

// The text parts of a reply, in order, across all candidates: every part whose "text" is a
// string, except those flagged "thought" (a thinking model's reasoning, not its answer).
std::vector<std::string> gemini_reply_texts(const nlohmann::json& document);

// What a generateContent reply says besides its text: whether the prompt itself was declined
// (promptFeedback.blockReason, then there are no candidates) and why a candidate stopped
// early (any finishReason other than STOP, with its finishMessage).
struct GeminiReply {
  std::string text;  // the text parts joined, thoughts left out
  std::string block_reason;
  std::string finish_reason;
  std::string finish_message;
};
GeminiReply read_gemini_reply(const nlohmann::json& document);

// OpenAI's choices[0]: the message's content or, when the model declined, its refusal; and the
// finish_reason when it is not "stop".
struct OpenAiReply {
  std::optional<std::string> text;
  std::string finish_reason;
};
OpenAiReply read_openai_reply(const nlohmann::json& document);

}  // namespace zanli
