#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "names/models.h"
#include "names/provider_name.h"
#include "settings/ai_settings.h"

namespace zanli {

// OPENAI_BASE_URL for provider "openai" (any case), GEMINI_COMPAT_BASE_URL otherwise.
std::string default_base_url(std::string_view provider);
// The base address a client named, without surrounding white space and trailing "/", or the
// provider's default when that leaves nothing.
std::string base_url_or_default(std::string_view endpoint, std::string_view provider);

// What stands in for an empty provider key ("openai_key" for OpenAI, "gemini_key" for any other).
enum class LegacyKey {
  Always,    // "api_key", whatever it holds: the app's chat requests
  ByPrefix,  // "api_key" only when its prefix fits: "sk-" for OpenAI, anything else for Gemini
};
// Whether the keys are trimmed before they are tested (the app), or tested as stored and only
// the chosen one trimmed (the daemon's model listing, where a key of spaces counts as set).
enum class KeyTest { Trimmed, AsStored };
// The key a request to the provider sends, trimmed; empty means no key is set.
std::string choose_api_key(const AiSettings& settings, ProviderName provider, LegacyKey legacy,
                           KeyTest test = KeyTest::Trimmed);
// The key a chat request sends: the provider's own, else "api_key"; trimmed, empty when none.
std::string effective_api_key(const AiSettings& settings);

enum class RequestForm { NativeGemini, OpenAiCompatible };
RequestForm request_form(const AiSettings& settings);
// The model of an OpenAI-form request: the stored one unless it is a Gemini name or blank.
std::string openai_form_model(const AiSettings& settings);

// Sets "provider", "model" and "endpoint" to the provider's profile: "gemini", the default Gemini
// model and GEMINI_COMPAT_BASE_URL, or "openai", the default OpenAI model and OPENAI_BASE_URL.
void use_provider_profile(AiSettings& settings, ProviderName provider);

struct ProviderSwitch {
  AiSettings settings;                // to be saved by the caller
  std::optional<std::string> notice;  // assistant message when the new provider has no key
};
// The L1/R1 provider switch as a pure function; the app saves and shows the result.
ProviderSwitch switch_provider(const AiSettings& current);

}  // namespace zanli
