#include "chat/chat_request.h"

#include "text/json_text.h"

namespace zanli {

std::span<const ChatMessage> history_window(const std::vector<ChatMessage>& conversation) {
  std::span<const ChatMessage> history(conversation);
  if (!history.empty()) history = history.first(history.size() - 1);
  if (history.size() > HISTORY_WINDOW) history = history.last(HISTORY_WINDOW);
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
                                std::span<const ChatMessage> history, std::string_view prompt) {
  std::string body = "{\"contents\":[";
  for (const ChatMessage& entry : history) {
    body += gemini_turn(entry.role == "assistant" ? "model" : "user", entry.content);
    body += ',';
  }
  body += gemini_turn("user", prompt);
  body += "],\"generationConfig\":{\"maxOutputTokens\":" + std::to_string(CHAT_MAX_OUTPUT_TOKENS) +
          ",\"temperature\":" + std::string(CHAT_TEMPERATURE_TEXT) + "}";
  body += ",\"systemInstruction\":{\"parts\":[{\"text\":" + json_quote(system_prompt) + "}]}}";
  return body;
}

std::string openai_request_body(std::string_view system_prompt,
                                std::span<const ChatMessage> history, std::string_view prompt,
                                std::string_view model) {
  std::string body =
      "{\"max_tokens\":" + std::to_string(CHAT_MAX_OUTPUT_TOKENS) + ",\"messages\":[";
  body += openai_message("system", system_prompt);
  for (const ChatMessage& entry : history) {
    body += ',';
    body += openai_message(entry.role, entry.content);
  }
  body += ',';
  body += openai_message("user", prompt);
  body += "],\"model\":" + json_quote(model) +
          ",\"temperature\":" + std::string(CHAT_TEMPERATURE_TEXT) + "}";
  return body;
}

}  // namespace zanli
