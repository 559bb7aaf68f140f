#include "chat/chat_response.h"

#include <limits>

#include "text/utf8.h"

namespace zanli {

using nlohmann::json;

namespace {

constexpr std::size_t EXCERPT_CHARS = 140;

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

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

}  // namespace

std::optional<ServiceError> find_service_error(const json& document) {
  const json* error = nullptr;
  if (document.is_array()) {
    if (!document.empty()) error = member(document.front(), "error");
  } else {
    error = member(document, "error");
  }
  if (error == nullptr) return std::nullopt;
  ServiceError found;
  found.code = integer_or_zero(member(*error, "code"));
  if (const json* message = member(*error, "message"); message && message->is_string()) {
    found.message = message->get<std::string>();
  }
  return found;
}

std::string gemini_answer_text(const json& document) {
  std::string answer;
  const json* candidates = member(document, "candidates");
  if (candidates == nullptr || !candidates->is_array()) return answer;
  for (const json& candidate : *candidates) {
    const json* content = member(candidate, "content");
    if (content == nullptr || !content->is_object()) continue;
    const json* parts = member(*content, "parts");
    if (parts == nullptr || !parts->is_array()) continue;
    for (const json& part : *parts) {
      // Thinking models send their reasoning as parts flagged "thought"; it is not the answer.
      const json* thought = member(part, "thought");
      if (thought && thought->is_boolean() && thought->get<bool>()) continue;
      const json* text = member(part, "text");
      if (text && text->is_string()) answer += text->get_ref<const std::string&>();
    }
  }
  return answer;
}

std::optional<std::string> openai_answer_content(const json& document) {
  const json* choices = member(document, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return std::nullopt;
  const json* message = member(choices->front(), "message");
  if (message == nullptr) return std::nullopt;
  const json* content = member(*message, "content");
  if (content == nullptr || !content->is_string()) return std::nullopt;
  return content->get<std::string>();
}

std::string response_excerpt(std::string_view text) {
  std::string excerpt;
  std::size_t count = 0;
  for (const char32_t c : decode_utf8(text)) {
    if (count++ == EXCERPT_CHARS) break;
    append_utf8(excerpt, c);
  }
  return excerpt;
}

std::optional<json> parse_json_document(std::string_view text) {
  json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

}  // namespace zanli
