#include "provider/provider.h"

#include "config/overrides.h"
#include "text/utf8.h"

namespace zanli {

std::string default_base_url(std::string_view provider) {
  return ascii_lower(provider) == "openai" ? openai_base_url() : gemini_compat_base_url();
}

std::string effective_api_key(const AiSettings& settings) {
  const bool openai = ascii_lower(settings.provider) == "openai";
  const std::string specific = trim_copy(openai ? settings.openai_key : settings.gemini_key);
  return specific.empty() ? trim_copy(settings.api_key) : specific;
}

RequestForm request_form(const AiSettings& settings) {
  return ascii_lower(settings.provider) == "gemini" ? RequestForm::NativeGemini
                                                    : RequestForm::OpenAiCompatible;
}

std::string openai_form_model(const AiSettings& settings) {
  if (starts_with(settings.model, "gemini") || trim(settings.model).empty()) {
    return std::string(DEFAULT_OPENAI_MODEL);
  }
  return settings.model;
}

ProviderSwitch switch_provider(const AiSettings& current) {
  ProviderSwitch result{current, std::nullopt};
  AiSettings& next = result.settings;
  if (current.model == DEFAULT_OPENAI_MODEL) {
    next.provider = "gemini";
    next.model = DEFAULT_GEMINI_MODEL;
    next.endpoint = gemini_compat_base_url();
  } else {
    next.provider = "openai";
    next.model = DEFAULT_OPENAI_MODEL;
    next.endpoint = openai_base_url();
  }
  if (effective_api_key(next).empty()) {
    const std::string name = next.provider == "openai" ? "ChatGPT (OpenAI)" : "Google Gemini";
    result.notice = "Switched to " + name + " (" + next.model + ").\n\n⚠️ No API key set for " +
                    name + " yet.\nPress [SELECT] to scan QR & paste your key with phone camera.";
  }
  return result;
}

}  // namespace zanli
