/*
 * Brings a record's provider, model and endpoint into line under one of three rules. It reports
 * whether any of those three changed, so callers write the file only when something moved. The
 * anonymous helper serves the daemon-post rule and repairs only the model, and only for a provider
 * that exact_provider_name recognises.
 */
#include "settings/settle_settings.h"

#include <tuple>

#include "config/overrides.h"
#include "names/models.h"
#include "names/provider_name.h"
#include "text/utf8.h"

namespace zanli {
namespace {

void repair_model_for_stored_provider(AiSettings& s) {
  switch (exact_provider_name(s.provider)) {
    case ProviderName::Gemini:
      s.model = repaired_gemini_model(s.model);
      break;
    case ProviderName::OpenAi:
      s.model = repaired_openai_model(s.model);
      break;
    case ProviderName::Other:
      break;
  }
}

}  // namespace

bool settle_settings(AiSettings& settings, SettleRule rule) {
  // Only these three change; comparing them alone keeps a float member out of the test.
  const auto fields = [&settings] {
    return std::tie(settings.provider, settings.model, settings.endpoint);
  };
  // before is a copy taken ahead of the switch, while fields() returns references read after it.
  // The final comparison therefore sets the old values against the new ones.
  const auto before = std::make_tuple(settings.provider, settings.model, settings.endpoint);
  switch (rule) {
    case SettleRule::AppStartUp:
      if (provider_name(settings.provider) == ProviderName::Other) {
        settings.provider = std::string(provider_field(ProviderName::Gemini));
      }
      if (exact_provider_name(settings.provider) == ProviderName::Gemini) {
        settings.model = repaired_gemini_model(settings.model);
        settings.endpoint = gemini_compat_base_url();
      } else {
        settings.model = repaired_openai_model(settings.model);
        settings.endpoint = openai_base_url();
      }
      break;
    case SettleRule::DaemonPost:
      repair_model_for_stored_provider(settings);
      break;
    case SettleRule::DaemonStartUp:
      // The blank test goes through trim, so a model made only of Unicode spaces also counts as
      // blank.
      if (settings.model == RETIRED_GEMINI_MODEL || trim(settings.model).empty()) {
        settings.model = std::string(DEFAULT_GEMINI_MODEL);
      }
      break;
  }
  return fields() != before;
}

}  // namespace zanli
