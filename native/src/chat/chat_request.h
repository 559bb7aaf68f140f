#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.h"

namespace zanli {

// Fixed parameters of every chat request, both forms.
inline constexpr std::string_view CHAT_TEMPERATURE_TEXT = "0.7";
inline constexpr int CHAT_MAX_OUTPUT_TOKENS = 2048;
inline constexpr std::size_t HISTORY_WINDOW = 6;

using GeminiModelChain = std::array<std::string_view, 3>;

// The three models a Gemini request tries in turn, starting from the stored one when it is one
// of the three known names (compared exactly).
GeminiModelChain gemini_model_chain(std::string_view stored_model);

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
