#include "errors/classify_error.h"

#include <initializer_list>

#include "provider/provider_name.h"
#include "text/utf8.h"

namespace zanli {
namespace {

bool any_of(const std::string& haystack, std::initializer_list<std::string_view> patterns) {
  for (auto p : patterns) {
    if (contains(haystack, p)) return true;
  }
  return false;
}

}  // namespace

std::string classify_error(std::string_view provider, std::string_view raw_error) {
  const std::string text = to_lower(raw_error);
  if (any_of(text, {"no credits remaining", "billing", "insufficient_quota",
                    "exceeded your current quota"})) {
    return "⚠️ OpenAI Account Out of Credits ($0.00).\nFree trial accounts expire after a few "
           "uses.\n\n👉 Recommendation: Press [L1]/[R1] to switch to Google Gemini (Free forever "
           "with voice), or scan [SELECT] to add a free Gemini key!";
  }
  if (any_of(text, {"missing authentication header", "no cookie auth"})) {
    return "⚠️ Authentication header missing or rejected by the server.\n\n👉 Press [SELECT] "
           "to "
           "check or re-link your API key via phone QR.";
  }
  if (any_of(text, {"please pass a valid api key", "api_key_invalid", "api key not valid",
                    "invalid_api_key"})) {
    if (provider_name(provider) == ProviderName::Gemini) {
      return "⚠️ Invalid API Key for Google Gemini.\n\n👉 Scan [SELECT] with phone to link "
             "your "
             "free key at " +
             std::string(GOOGLE_AI_STUDIO_HOST) + "!";
    }
    return "⚠️ Invalid API Key for OpenAI ChatGPT.\n\n👉 Scan [SELECT] with phone to check "
           "your "
           "key at " +
           std::string(OPENAI_PLATFORM_HOST) + "!";
  }
  if (any_of(text, {"rate limit", "too many requests", "resource_exhausted"})) {
    return "⚠️ Rate limit reached. Please wait a moment, or press [L1]/[R1] to switch between "
           "Gemini & ChatGPT.";
  }
  if (any_of(text, {"high demand", "unavailable"})) {
    return "⚠️ AI service temporarily under high load. Please try again in a few seconds.";
  }
  return std::string(raw_error);
}

}  // namespace zanli
