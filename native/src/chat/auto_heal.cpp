#include "chat/auto_heal.h"

#include "chat/chat_completion.h"
#include "process/curl_call.h"
#include "provider/model_listing.h"
#include "provider/provider.h"
#include "text/utf8.h"

namespace zanli {

namespace {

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
  if (first.ok || first.cause != ErrorCause::ModelMissing) return first;

  // The listing names what exists now; guessing a built-in name first would cost a request for
  // each name Google has retired too.
  options.progress("[Auto-Heal] Model error detected: '" + first.text +
                   "'. Querying /models for replacements...\n");
  const auto models = list_models(settings, options.model_list_limits);
  if (!models.ok()) return first;
  const std::string choice =
      choose_listed_model(settings.provider, *models, ModelChoice::Replacement);
  if (choice == settings.model) return first;

  options.progress("[Auto-Heal] Auto-migrating model from '" + settings.model + "' -> '" + choice +
                   "'\n");
  // Saving is the run loop's: it owns the settings and knows what changed since this copy.
  on_healed(choice);
  ChatResult retry = chat_completion(with_model(settings, choice), conversation, prompt, options);
  // Healed once: a retry that fails for another reason says that reason, not the old one.
  if (retry.ok || retry.cause != ErrorCause::ModelMissing) return retry;
  return first;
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
