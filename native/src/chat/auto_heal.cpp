#include "chat/auto_heal.h"

#include <algorithm>
#include <array>

#include "chat/chat_completion.h"
#include "process/curl_call.h"
#include "provider/model_listing.h"
#include "provider/provider.h"
#include "text/utf8.h"

namespace zanli {

namespace {

constexpr std::array<std::string_view, 6> MODEL_ERROR_PATTERNS = {
    "not found",  "is not found",        "does not exist",
    "deprecated", "no longer available", "model_not_found",
};

bool is_model_error(std::string_view failure) {
  const std::string lowered = to_lower(failure);
  return std::any_of(MODEL_ERROR_PATTERNS.begin(), MODEL_ERROR_PATTERNS.end(),
                     [&](std::string_view pattern) { return contains(lowered, pattern); });
}

AiSettings with_model(AiSettings settings, std::string model) {
  settings.model = std::move(model);
  return settings;
}

}  // namespace

ChatResult chat_with_auto_heal(const AiSettings& settings,
                               const std::vector<ChatMessage>& conversation,
                               const std::string& prompt, const HealedModelSink& on_healed,
                               const ChatOptions& options) {
  const ChatResult first = chat_completion(settings, conversation, prompt, options);
  if (first.ok || !is_model_error(first.text)) return first;

  if (provider_name(settings.provider) == ProviderName::Gemini &&
      settings.model != DEFAULT_GEMINI_MODEL) {
    options.progress("[Auto-Heal] Gemini model '" + settings.model +
                     "' deprecated, auto-upgrading to " + std::string(DEFAULT_GEMINI_MODEL) + "\n");
    const AiSettings upgraded = with_model(settings, std::string(DEFAULT_GEMINI_MODEL));
    // Saving is the run loop's: it owns the settings and knows what changed since this copy.
    on_healed(upgraded.model);
    ChatResult retry = chat_completion(upgraded, conversation, prompt, options);
    if (retry.ok) return retry;
  }

  options.progress("[Auto-Heal] Model error detected: '" + first.text +
                   "'. Querying /models for replacements...\n");
  const auto models = list_models(settings, options.model_list_limits);
  if (!models.ok()) return first;
  const std::string choice =
      choose_listed_model(settings.provider, *models, ModelChoice::Replacement);
  if (choice == settings.model) return first;

  options.progress("[Auto-Heal] Auto-migrating model from '" + settings.model + "' -> '" + choice +
                   "'\n");
  const AiSettings migrated = with_model(settings, choice);
  on_healed(migrated.model);
  ChatResult retry = chat_completion(migrated, conversation, prompt, options);
  return retry.ok ? retry : first;
}

Result<std::vector<std::string>> list_models(const AiSettings& settings, const CurlLimits& limits) {
  using Failure = Result<std::vector<std::string>>;
  FetchedListing fetched = fetch_all_model_pages(
      default_base_url(settings.provider), effective_api_key(settings), ListingClient::App, limits);
  const RunResult& run = fetched.first;
  if (!run.ok()) return Failure::failure(curl_start_error_text(run.error()));
  if (!run->success()) {
    return Failure::failure("HTTP request failed with status: " + run->code_text());
  }
  ListingContent& content = fetched.content;
  if (!content.is_json) {
    return Failure::failure("Failed to parse models response: " + content.json_error);
  }
  if (content.models.empty()) return Failure::failure("No models found in API response");
  return std::move(content.models);
}

}  // namespace zanli
