#pragma once

#include <string>
#include <string_view>

#include "provider/provider_name.h"
#include "provider/service_reply.h"

namespace zanli {

inline constexpr std::string_view GOOGLE_AI_STUDIO_HOST = "aistudio.google.com";
inline constexpr std::string_view OPENAI_PLATFORM_HOST = "platform.openai.com";

// Turns a service's technical failure text into one of the friendly messages, or returns it
// unchanged when nothing is recognised. Quota words mean Gemini's free-tier limits for a Gemini
// provider and an empty OpenAI account for any other.
std::string classify_error(std::string_view provider, std::string_view raw_error);

// The message for an error document from `service` (the one that answered, which for dictation
// need not be the chat's provider). Its fields decide first: Gemini's "status" and
// details[].reason, OpenAI's "code" and "type"; bodies without telling fields fall back to the
// words of classify_error on the message (or on `fallback` when there is none).
std::string classify_service_error(ProviderName service, const ServiceError& error,
                                   std::string_view fallback);

// A reply that is neither an answer nor an error document: one plain sentence with the HTTP
// status (0 when curl saw none), never the reply itself.
std::string unreadable_reply_message(ProviderName service, int http_status);

// Gemini declined the prompt itself (promptFeedback.blockReason).
std::string prompt_blocked_message(std::string_view block_reason);
// The line under an answer that stopped early: Gemini's finishReason (with its finishMessage)
// or OpenAI's finish_reason.
std::string answer_stop_line(std::string_view finish_reason, std::string_view finish_message);

}  // namespace zanli
