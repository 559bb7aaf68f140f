/*
 * Derives request details from the stored AI settings: the base address, the key to send, the
 * request form and model, and the profile a provider switch writes. provider_name reads the
 * provider ignoring letter case throughout. switch_provider builds the new record through
 * use_provider_profile, then tests it with effective_api_key, and leaves saving to the caller.
 */
#include "provider/provider.h"

#include "config/overrides.h"
#include "text/utf8.h"

namespace zanli {

std::string default_base_url(std::string_view provider) {
  return provider_name(provider) == ProviderName::OpenAi ? openai_base_url()
                                                         : gemini_compat_base_url();
}

std::string base_url_or_default(std::string_view endpoint, std::string_view provider) {
  std::string base = trim_copy(endpoint);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? default_base_url(provider) : base;
}

std::string choose_api_key(const AiSettings& settings, ProviderName provider, LegacyKey legacy,
                           KeyTest test) {
  const bool openai = provider == ProviderName::OpenAi;
  const auto read = [test](const std::string& key) {
    return test == KeyTest::Trimmed ? trim_copy(key) : key;
  };
  const std::string own = read(openai ? settings.openai_key : settings.gemini_key);
  // With KeyTest::AsStored, own is untrimmed, so a key of spaces passes this test yet comes back
  // empty without api_key being tried.
  if (!own.empty()) return trim_copy(own);
  const std::string stand_in = read(settings.api_key);
  // ByPrefix drops api_key when its prefix belongs to the other provider; an empty api_key gives
  // an empty result either way.
  if (legacy == LegacyKey::ByPrefix && starts_with(stand_in, OPENAI_SECRET_KEY_PREFIX) != openai) {
    return {};
  }
  return trim_copy(stand_in);
}

std::string effective_api_key(const AiSettings& settings) {
  return choose_api_key(settings, provider_name(settings.provider), LegacyKey::Always);
}

RequestForm request_form(const AiSettings& settings) {
  return provider_name(settings.provider) == ProviderName::Gemini ? RequestForm::NativeGemini
                                                                  : RequestForm::OpenAiCompatible;
}

std::string openai_form_model(const AiSettings& settings) {
  return repaired_openai_model(settings.model);
}

void use_provider_profile(AiSettings& settings, ProviderName provider) {
  const bool openai = provider == ProviderName::OpenAi;
  settings.provider = std::string(provider_field(provider));
  settings.model = std::string(openai ? DEFAULT_OPENAI_MODEL : DEFAULT_GEMINI_MODEL);
  settings.endpoint = openai ? openai_base_url() : gemini_compat_base_url();
}

ProviderSwitch switch_provider(const AiSettings& current) {
  ProviderSwitch result{current, std::nullopt};
  AiSettings& next = result.settings;
  // The target follows the model, not the provider field: only the default OpenAI model moves to
  // Gemini, so an OpenAI record holding gpt-4o gets the OpenAI profile again.
  use_provider_profile(
      next, current.model == DEFAULT_OPENAI_MODEL ? ProviderName::Gemini : ProviderName::OpenAi);
  if (effective_api_key(next).empty()) {
    const std::string name =
        provider_name(next.provider) == ProviderName::OpenAi ? "ChatGPT (OpenAI)" : "Google Gemini";
    result.notice = "Switched to " + name + " (" + next.model + ").\n\n⚠️ No API key set for " +
                    name + " yet.\nPress [SELECT] to scan QR & paste your key with phone camera.";
  }
  return result;
}

}  // namespace zanli
