#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanli {

// A service error document: {"error": {...}} or the same object as the first element of a
// top-level array.
struct ServiceError {
  std::int64_t code = 0;               // 0 when missing or not a 64-bit integer
  std::optional<std::string> message;  // empty when missing or not a string
};
std::optional<ServiceError> find_service_error(const nlohmann::json& document);

// Gemini's answer: the texts of all parts of all candidates, joined, thought parts skipped.
std::string gemini_answer_text(const nlohmann::json& document);

// OpenAI's answer: choices[0].message.content when it is a string.
std::optional<std::string> openai_answer_content(const nlohmann::json& document);

// The first 140 characters of a response, for "Unexpected response: ..." texts.
std::string response_excerpt(std::string_view text);

// A JSON document, or nothing when the text is not JSON.
std::optional<nlohmann::json> parse_json_document(std::string_view text);

}  // namespace zanli
