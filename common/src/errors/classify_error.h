#pragma once

#include <string>
#include <string_view>

#include "names/provider_name.h"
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

// The message for an error document together with its cause, so that a caller can add advice
// only where it fits (the key tip after key problems) and decide whether another model may
// answer. `model` is the model that was asked (empty when none), `http_status` the reply's
// status (0 when unknown).
struct ExplainedError {
  std::string text;
  ErrorCause cause = ErrorCause::Other;
};
ExplainedError explain_service_error(ProviderName service, const ServiceError& error,
                                     std::string_view fallback, std::string_view model = {},
                                     int http_status = 0);

// A reply that is neither an answer nor an error document: one plain sentence with the HTTP
// status (0 when curl saw none), never the reply itself.
std::string unreadable_reply_message(ProviderName service, int http_status);

// A stop or block reason (Gemini's FinishReason and BlockReason, OpenAI's finish_reason) in
// words, lower case and without a full stop; the enum names are never shown.
std::string_view stop_reason_words(std::string_view reason);
// Gemini declined the prompt itself (promptFeedback.blockReason).
std::string prompt_blocked_message(std::string_view block_reason);
// The line under an answer that stopped early: Gemini's finishReason (with its finishMessage)
// or OpenAI's finish_reason.
std::string answer_stop_line(std::string_view finish_reason, std::string_view finish_message);

}  // namespace zanli
