/*
 * Maps provider field text to ProviderName and back. exact_provider_name matches only the
 * lower-case names, and provider_name lowers the text first, then uses it.
 */
#include "names/provider_name.h"

#include "text/utf8.h"

namespace zanli {

ProviderName exact_provider_name(std::string_view provider) {
  if (provider == "gemini") return ProviderName::Gemini;
  if (provider == "openai") return ProviderName::OpenAi;
  return ProviderName::Other;
}

ProviderName provider_name(std::string_view provider) {
  return exact_provider_name(to_lower(provider));
}

bool same_provider(std::string_view a, std::string_view b) {
  return to_lower(a) == to_lower(b);
}

std::string_view provider_field(ProviderName provider) {
  // Both Gemini and Other give "gemini".
  return provider == ProviderName::OpenAi ? "openai" : "gemini";
}

}  // namespace zanli
