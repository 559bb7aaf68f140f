#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.h"
#include "provider/models.h"

namespace zanli {

// Fixed parameters of every chat request, both forms.
inline constexpr std::string_view CHAT_TEMPERATURE_TEXT = "0.7";
inline constexpr int CHAT_MAX_OUTPUT_TOKENS = 2048;
inline constexpr std::size_t HISTORY_WINDOW = 6;

// The entries sent as history: the conversation without its last entry (the prompt the app just
// appended), of which only the newest six, oldest first.
std::span<const ChatMessage> history_window(const std::vector<ChatMessage>& conversation);

// Compact request bodies with every object's members in ascending byte order of their keys.
std::string gemini_request_body(std::string_view system_prompt,
                                std::span<const ChatMessage> history, std::string_view prompt);
std::string openai_request_body(std::string_view system_prompt,
                                std::span<const ChatMessage> history, std::string_view prompt,
                                std::string_view model);

}  // namespace zanli
