/*
 * Builds the history window and the two request bodies, Gemini's native form and the OpenAI form,
 * by string concatenation with json_quote escaping every text. history_window picks the entries,
 * and each body builder takes that span plus the prompt. Keys are written in ascending byte order
 * by hand, so any new member must go where that order puts it.
 */
#include "chat/chat_request.h"

#include <array>

#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli {

std::vector<ChatMessage> history_window(const std::vector<ChatMessage>& conversation) {
  std::vector<ChatMessage> history;
  if (conversation.empty()) return history;
  // The condition i + 1 < size leaves out the last entry, the prompt just appended; a conversation
  // of one entry gives an empty history.
  for (std::size_t i = 0; i + 1 < conversation.size(); ++i) {
    if (!trim(conversation[i].said()).empty()) history.push_back(conversation[i]);
  }
  // Keeps the newest six: with ten kept entries, the first four are erased and the last six
  // remain, oldest first.
  if (history.size() > HISTORY_WINDOW) {
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(HISTORY_WINDOW));
  }
  return history;
}

namespace {

std::string gemini_turn(std::string_view role, std::string_view text) {
  return "{\"parts\":[{\"text\":" + json_quote(text) + "}],\"role\":\"" + std::string(role) + "\"}";
}

std::string openai_message(std::string_view role, std::string_view content) {
  return "{\"content\":" + json_quote(content) + ",\"role\":" + json_quote(role) + "}";
}

}  // namespace

std::string gemini_request_body(std::string_view system_prompt,
                                std::span<const ChatMessage> history, std::string_view prompt,
                                SystemPromptPlace place) {
  // The system prompt goes into a turn only when that place is asked for and the prompt is not
  // blank; otherwise system_sent starts true and the lambda never rewrites a turn.
  const bool in_turn = place == SystemPromptPlace::FirstUserTurn && !trim(system_prompt).empty();
  bool system_sent = !in_turn;
  const auto turn = [&](std::string_view role, std::string_view text) {
    // The system prompt is put in front of the first user turn only, whether that turn is an old
    // history entry or the prompt itself; model turns pass through unchanged.
    if (system_sent || role != "user") return gemini_turn(role, text);
    system_sent = true;
    return gemini_turn(role, std::string(system_prompt) + "\n\n" + std::string(text));
  };
  std::string body = "{\"contents\":[";
  for (const ChatMessage& entry : history) {
    // Gemini takes only the roles user and model, so any role but assistant is sent as user.
    body += turn(entry.role == "assistant" ? "model" : "user", entry.said());
    body += ',';
  }
  body += turn("user", prompt);
  body += "],\"generationConfig\":{\"maxOutputTokens\":" + std::to_string(CHAT_MAX_OUTPUT_TOKENS) +
          ",\"temperature\":" + std::string(CHAT_TEMPERATURE_TEXT) + "}";
  // systemInstruction follows generationConfig to keep the key order, and is written only when the
  // system prompt did not go into a turn.
  if (!in_turn && !trim(system_prompt).empty()) {
    body += ",\"systemInstruction\":{\"parts\":[{\"text\":" + json_quote(system_prompt) + "}]}";
  }
  return body + "}";
}

std::string openai_request_body(std::string_view system_prompt,
                                std::span<const ChatMessage> history, std::string_view prompt,
                                std::string_view model, const OpenAiBodyOptions& options) {
  std::string body = options.completion_tokens ? "{\"max_completion_tokens\":" : "{\"max_tokens\":";
  body += std::to_string(CHAT_MAX_OUTPUT_TOKENS) + ",\"messages\":[";
  if (!trim(system_prompt).empty()) body += openai_message("system", system_prompt) + ",";
  for (const ChatMessage& entry : history) body += openai_message(entry.role, entry.said()) + ",";
  body += openai_message("user", prompt);
  body += "],\"model\":" + json_quote(model);
  if (options.stream) body += ",\"stream\":true";
  if (options.temperature) body += ",\"temperature\":" + std::string(CHAT_TEMPERATURE_TEXT);
  return body + "}";
}

bool takes_default_temperature_only(std::string_view model) {
  // The web-search models ("gpt-4o-search-preview") refuse the parameter altogether.
  if (contains(model, "-search-")) return true;
  static constexpr std::array<std::string_view, 4> FAMILIES = {"o1", "o3", "o4", "gpt-5"};
  // A family matches only as the whole name or when a dash follows it: o3 and o3-mini match, o30
  // does not.
  for (const std::string_view family : FAMILIES) {
    if (starts_with(model, family) &&
        (model.size() == family.size() || model[family.size()] == '-')) {
      return true;
    }
  }
  return false;
}

}  // namespace zanli
