#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/ai_settings.h"

namespace zanli {

inline constexpr std::string_view OPENAI_SECRET_KEY_PREFIX = "sk-";
inline constexpr std::string_view OPENAI_PROJECT_KEY_PREFIX = "sk-proj-";
inline constexpr std::string_view GOOGLE_API_KEY_PREFIX = "AIzaSy";
inline constexpr std::string_view OPENROUTER_KEY_PREFIX = "sk-or-";
inline constexpr std::string_view GROQ_KEY_PREFIX = "gsk_";

inline constexpr std::string_view DEFAULT_GEMINI_MODEL = "gemini-3.8-flash";
inline constexpr std::string_view DEFAULT_OPENAI_MODEL = "gpt-4o-mini";

// OPENAI_BASE_URL for provider "openai" (any case), GEMINI_COMPAT_BASE_URL otherwise.
std::string default_base_url(std::string_view provider);
// The key a request sends, trimmed; empty means no key is set.
std::string effective_api_key(const AiSettings& settings);

enum class RequestForm { NativeGemini, OpenAiCompatible };
RequestForm request_form(const AiSettings& settings);
// The model of an OpenAI-form request: the stored one unless it is a Gemini name or blank.
std::string openai_form_model(const AiSettings& settings);

struct ProviderSwitch {
  AiSettings settings;                // to be saved by the caller
  std::optional<std::string> notice;  // assistant message when the new provider has no key
};
// The L1/R1 provider switch as a pure function; the app saves and shows the result.
ProviderSwitch switch_provider(const AiSettings& current);

}  // namespace zanli
