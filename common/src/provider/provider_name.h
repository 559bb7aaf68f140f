#pragma once

#include <string_view>

namespace zanli {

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
