#pragma once

#include <string_view>

namespace zanli {

// How the keys of each service begin.
inline constexpr std::string_view OPENAI_SECRET_KEY_PREFIX = "sk-";
inline constexpr std::string_view OPENAI_PROJECT_KEY_PREFIX = "sk-proj-";
inline constexpr std::string_view GOOGLE_API_KEY_PREFIX = "AIzaSy";
inline constexpr std::string_view OPENROUTER_KEY_PREFIX = "sk-or-";
inline constexpr std::string_view GROQ_KEY_PREFIX = "gsk_";

// The two services the programs talk to; any other stored value is Other.
enum class ProviderName { Gemini, OpenAi, Other };

// How requests read the "provider" field: letter case ignored, so "OpenAI" is OpenAi.
ProviderName provider_name(std::string_view provider);
// How the settings repairs read it: only the exact lower-case names count, so a stored "Gemini"
// is Other there.
ProviderName exact_provider_name(std::string_view provider);
// Whether two provider fields name the same provider, letter case ignored.
bool same_provider(std::string_view a, std::string_view b);

// The field value of a provider ("gemini", "openai"); Other has none and gives "gemini".
std::string_view provider_field(ProviderName provider);

}  // namespace zanli
