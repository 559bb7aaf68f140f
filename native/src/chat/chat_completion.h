#pragma once

#include <string>
#include <vector>

#include "chat/chat_message.h"
#include "chat/chat_options.h"
#include "chat/chat_result.h"
#include "settings/ai_settings.h"

namespace zanli {

inline constexpr std::string_view GEMINI_KEY_REQUIRED =
    "Google Gemini API Key required.\nPress [SELECT] to scan the Phone QR code to link your free "
    "account.";
inline constexpr std::string_view OPENAI_KEY_REQUIRED =
    "OpenAI (ChatGPT) API Key required.\nPress [SELECT] to scan the Phone QR code to link your "
    "account.";

// Sends the prompt, with the last six entries before it and the system prompt, to the service
// the settings name: Gemini's native form walking its model chain, or the OpenAI form once.
// `conversation` ends with the prompt itself, which is therefore not part of the history.
// Every failure comes back as a user-facing text; progress lines go to options.progress.
ChatResult chat_completion(const AiSettings& settings, const std::vector<ChatMessage>& conversation,
                           const std::string& prompt, const ChatOptions& options = {});

}  // namespace zanli
