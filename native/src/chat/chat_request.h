#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.h"
#include "names/models.h"

namespace zanli {

// Fixed parameters of every chat request, both forms.
inline constexpr std::string_view CHAT_TEMPERATURE_TEXT = "0.7";
inline constexpr int CHAT_MAX_OUTPUT_TOKENS = 2048;
inline constexpr std::size_t HISTORY_WINDOW = 6;

// The entries sent as history: the conversation without its last entry (the prompt the app just
// appended) and without entries that say nothing to the model (the app's own texts, blank
// answers, prompts that got no answer), of which only the newest six, oldest first. The
// services reject empty turns.
std::vector<ChatMessage> history_window(const std::vector<ChatMessage>& conversation);

// Compact request bodies with every object's members in ascending byte order of their keys. A
// blank system prompt is left out.
// Where the Gemini form carries the system prompt: Gemma models refuse "systemInstruction", so
// for them it opens the first user turn, followed by a blank line.
enum class SystemPromptPlace { SystemInstruction, FirstUserTurn };
std::string gemini_request_body(std::string_view system_prompt,
                                std::span<const ChatMessage> history, std::string_view prompt,
                                SystemPromptPlace place = SystemPromptPlace::SystemInstruction);

// How an OpenAI-form body differs by where it goes: OpenAI itself takes the answer limit as
// "max_completion_tokens" ("max_tokens" is deprecated there and refused by reasoning models);
// Gemini's compatible API is sent the "max_tokens" its own documentation lists.
struct OpenAiBodyOptions {
  bool completion_tokens = true;
  bool temperature = true;  // reasoning models accept only their default
  bool stream = false;      // the answer comes as server-sent events, piece by piece
};
std::string openai_request_body(std::string_view system_prompt,
                                std::span<const ChatMessage> history, std::string_view prompt,
                                std::string_view model, const OpenAiBodyOptions& body = {});

// OpenAI's reasoning models (o1, o3, o4-mini, gpt-5...) refuse any temperature but their default,
// and its search models any temperature at all: both are sent none.
bool takes_default_temperature_only(std::string_view model);

}  // namespace zanli
