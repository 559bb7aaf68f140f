/*
 * Pulls the answer out of an OpenAI reply document and cuts a response to a short excerpt for
 * failure texts.
 */
#include "chat/chat_response.h"

#include "text/utf8.h"

namespace zanli {

using nlohmann::json;

namespace {

constexpr std::size_t EXCERPT_CHARS = 140;

}  // namespace

std::optional<std::string> openai_answer_content(const json& document) {
  const json* choices = json_member(document, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return std::nullopt;
  const json* message = json_member(choices->front(), "message");
  if (message == nullptr) return std::nullopt;
  const json* content = json_member(*message, "content");
  if (content == nullptr || !content->is_string()) return std::nullopt;
  return content->get<std::string>();
}

std::string response_excerpt(std::string_view text) {
  std::string excerpt;
  std::size_t count = 0;
  // Counts decoded characters rather than bytes, so a multi-byte character stays whole; the count
  // is tested before each append, so at most 140 characters are kept.
  for (const char32_t c : decode_utf8(text)) {
    if (count++ == EXCERPT_CHARS) break;
    append_utf8(excerpt, c);
  }
  return excerpt;
}

}  // namespace zanli
