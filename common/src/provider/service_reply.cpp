/*
 * Reads the JSON that the AI services return. parse_json_document checks nesting depth before
 * parsing and reports failure as an empty optional rather than an exception. json_member gives
 * every reader null-safe member access, so absent or wrongly typed members become defaults.
 * find_service_error turns an error object into a ServiceError, and error_cause ranks its fields
 * into one ErrorCause. read_gemini_reply and read_openai_reply extract reply text and stop
 * reasons.
 */
#include "provider/service_reply.h"

#include <limits>

#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli {

using nlohmann::json;

namespace {

// A fractional number, an unsigned value above the int64 maximum and any non-number all give 0, so
// callers cannot tell 0 from missing.
std::int64_t integer_or_zero(const json* value) {
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(n)
               : 0;
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return 0;
}

std::string string_or_empty(const json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

const json* json_member(const json& object, const char* key) {
  // Lets callers chain lookups through values of any type: a non-object simply has no members.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<json> parse_json_document(std::string_view text) {
  // The depth check runs on the raw text first, so a deeply nested document is refused before the
  // parser sees it.
  if (!json_nesting_at_most(text, MAX_REPLY_JSON_DEPTH)) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value instead of throwing.
  json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

std::optional<ServiceError> find_service_error(const json& document) {
  const json* error = nullptr;
  if (document.is_array()) {
    // Only the first element of a top-level array is looked at; an empty array has no error.
    if (!document.empty()) error = json_member(document.front(), "error");
  } else {
    error = json_member(document, "error");
  }
  if (error == nullptr) return std::nullopt;
  // Once an "error" member exists, a ServiceError is returned even when it is not an object; every
  // field then keeps its default.
  ServiceError found;
  found.code = integer_or_zero(json_member(*error, "code"));
  if (const json* message = json_member(*error, "message"); message && message->is_string()) {
    found.message = message->get<std::string>();
  }
  found.status = string_or_empty(json_member(*error, "status"));
  // "code" is read twice: as code when it is an integer, and as code_name when it is a string; the
  // other reading stays 0 or empty.
  found.code_name = string_or_empty(json_member(*error, "code"));
  found.type = string_or_empty(json_member(*error, "type"));
  found.param = string_or_empty(json_member(*error, "param"));
  if (const json* details = json_member(*error, "details"); details && details->is_array()) {
    for (const json& detail : *details) {
      std::string reason = string_or_empty(json_member(detail, "reason"));
      if (!reason.empty()) found.reasons.push_back(std::move(reason));
      const json* violations = json_member(detail, "violations");
      if (violations == nullptr || !violations->is_array()) continue;
      for (const json& violation : *violations) {
        const json* value = json_member(violation, "quotaValue");
        if (value == nullptr) continue;
        // An int64 travels as a JSON string in Google's JSON mapping.
        if ((value->is_string() && value->get<std::string>() == "0") ||
            (value->is_number_integer() && value->get<std::int64_t>() == 0)) {
          // One zero-valued quota in any detail is enough; "0" as a string and 0 as an integer
          // both count.
          found.zero_quota = true;
        }
      }
    }
  }
  return found;
}

ErrorCause error_cause(const ServiceError& error, int http_status) {
  const std::string message = to_lower(error.message.value_or(""));
  const auto named = [&error](std::string_view name) {
    return error.code_name == name || error.type == name;
  };
  const auto has_reason = [&error](std::string_view reason) {
    for (const std::string& found : error.reasons) {
      if (found == reason) return true;
    }
    return false;
  };
  // Either the body's code or the reply's HTTP status can match, so a 401 reply counts even when
  // the body carries no code.
  const auto status_is = [&](int code) { return error.code == code || http_status == code; };

  // The checks run in order and the first match wins: a 401 whose message says "does not exist" is
  // KeyProblem, not ModelMissing, and a region refusal outranks everything.
  if (named("unsupported_country_region_territory") ||
      contains(message, "location is not supported") ||
      contains(message, "country, region, or territory not supported")) {
    return ErrorCause::Region;
  }
  if (has_reason("SERVICE_DISABLED") || has_reason("API_KEY_INVALID") || named("invalid_api_key") ||
      error.status == "UNAUTHENTICATED" || error.status == "PERMISSION_DENIED" || status_is(401) ||
      contains(message, "api key not valid") || contains(message, "incorrect api key")) {
    return ErrorCause::KeyProblem;
  }
  if (named("context_length_exceeded") || contains(message, "maximum context length") ||
      contains(message, "exceeds the maximum number of tokens")) {
    return ErrorCause::TooLong;
  }
  if (contains(message, "not a chat model") ||
      contains(message, "only supported in v1/responses") || contains(message, "v1/completions")) {
    return ErrorCause::NotChatModel;
  }
  const bool exhausted = error.status == "RESOURCE_EXHAUSTED" || status_is(429);
  // A 429 or RESOURCE_EXHAUSTED with a zero quota or "limit: 0" is ZeroQuota. insufficient_quota
  // is then Other even under 429, because it is checked before the rate-limit test.
  if (exhausted && (error.zero_quota || contains(message, "limit: 0"))) {
    return ErrorCause::ZeroQuota;
  }
  if (named("insufficient_quota")) return ErrorCause::Other;
  if (exhausted || named("rate_limit_exceeded")) return ErrorCause::RateLimited;
  if (named("model_not_found") || error.status == "NOT_FOUND" || status_is(404) ||
      contains(message, "does not exist") || contains(message, "is not found") ||
      contains(message, "no longer available")) {
    return ErrorCause::ModelMissing;
  }
  if (error.status == "UNAVAILABLE" || status_is(503) || contains(message, "high demand") ||
      contains(message, "overloaded")) {
    return ErrorCause::Busy;
  }
  if (error.status == "INTERNAL" || status_is(500) || named("server_error")) {
    return ErrorCause::ServerError;
  }
  return ErrorCause::Other;
}

std::vector<std::string> gemini_reply_texts(const json& document) {
  std::vector<std::string> texts;
  const json* candidates = json_member(document, "candidates");
  if (candidates == nullptr || !candidates->is_array()) return texts;
  for (const json& candidate : *candidates) {
    const json* content = json_member(candidate, "content");
    if (content == nullptr || !content->is_object()) continue;
    const json* parts = json_member(*content, "parts");
    if (parts == nullptr || !parts->is_array()) continue;
    for (const json& part : *parts) {
      const json* thought = json_member(part, "thought");
      // Only a boolean true skips a part; a missing or non-boolean "thought" keeps it.
      if (thought && thought->is_boolean() && thought->get<bool>()) continue;
      const json* text = json_member(part, "text");
      if (text && text->is_string()) texts.push_back(text->get<std::string>());
    }
  }
  return texts;
}

GeminiReply read_gemini_reply(const json& document) {
  GeminiReply reply;
  for (const std::string& piece : gemini_reply_texts(document)) reply.text += piece;
  if (const json* feedback = json_member(document, "promptFeedback")) {
    reply.block_reason = string_or_empty(json_member(*feedback, "blockReason"));
  }
  const json* candidates = json_member(document, "candidates");
  if (candidates == nullptr || !candidates->is_array()) return reply;
  // Only the first candidate with a telling finishReason is kept; the break ignores later ones.
  for (const json& candidate : *candidates) {
    std::string reason = string_or_empty(json_member(candidate, "finishReason"));
    if (reason.empty() || reason == "STOP" || reason == "FINISH_REASON_UNSPECIFIED") continue;
    reply.finish_reason = std::move(reason);
    reply.finish_message = string_or_empty(json_member(candidate, "finishMessage"));
    break;
  }
  return reply;
}

OpenAiReply read_openai_reply(const json& document) {
  OpenAiReply reply;
  const json* choices = json_member(document, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return reply;
  const json& choice = choices->front();
  // A missing finish_reason reads as empty and is stored empty, so only a real non-stop value
  // shows.
  if (std::string reason = string_or_empty(json_member(choice, "finish_reason"));
      reason != "stop") {
    reply.finish_reason = std::move(reason);
  }
  const json* message = json_member(choice, "message");
  if (message == nullptr) return reply;
  if (const json* content = json_member(*message, "content"); content && content->is_string()) {
    reply.text = content->get<std::string>();
  }
  // A declined request comes with "content": null and the model's words in "refusal".
  if (const json* refusal = json_member(*message, "refusal");
      refusal && refusal->is_string() && (!reply.text || trim(*reply.text).empty())) {
    reply.text = refusal->get<std::string>();
  }
  return reply;
}

}  // namespace zanli
