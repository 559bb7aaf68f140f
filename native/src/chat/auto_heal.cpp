#include "chat/auto_heal.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "chat/chat_completion.h"
#include "process/curl_call.h"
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

bool is_listed(const std::vector<std::string>& models, std::string_view name) {
  return std::find(models.begin(), models.end(), name) != models.end();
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

  if (to_lower(settings.provider) == "gemini" && settings.model != DEFAULT_GEMINI_MODEL) {
    options.progress("[Auto-Heal] Gemini model '" + settings.model +
                     "' deprecated, auto-upgrading to gemini-3.8-flash\n");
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
  const std::string choice = choose_replacement_model(settings.provider, *models);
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
  const std::string key = effective_api_key(settings);
  CurlCall call;
  call.options = {"-4", "-s", "-L"};
  for (std::string& option : curl_limit_options(limits)) call.options.push_back(std::move(option));
  call.url = default_base_url(settings.provider) + "/models";
  if (!key.empty()) call.headers.push_back("Authorization: Bearer " + key);

  const RunResult run = run_curl(call);
  if (!run.ok()) return Failure::failure(curl_start_error_text(run.error()));
  if (!run->success()) {
    return Failure::failure("HTTP request failed with status: " + run->code_text());
  }

  nlohmann::json document;
  try {
    document = nlohmann::json::parse(run->stdout_text());
  } catch (const nlohmann::json::parse_error& error) {
    return Failure::failure(std::string("Failed to parse models response: ") + error.what());
  }

  std::vector<std::string> models;
  if (document.is_object()) {
    const auto data = document.find("data");
    const auto listed = document.find("models");
    if (data != document.end() && data->is_array()) {
      for (const auto& entry : *data) {
        const auto id = entry.is_object() ? entry.find("id") : entry.end();
        if (entry.is_object() && id != entry.end() && id->is_string()) {
          models.push_back(id->get<std::string>());
        }
      }
    } else if (listed != document.end() && listed->is_array()) {
      for (const auto& entry : *listed) {
        if (!entry.is_object()) continue;
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string()) continue;
        std::string text = name->get<std::string>();
        if (text.size() > 6 && starts_with(text, "models/")) text.erase(0, 7);
        models.push_back(std::move(text));
      }
    }
  }
  if (models.empty()) return Failure::failure("No models found in API response");
  return models;
}

std::string choose_replacement_model(std::string_view provider,
                                     const std::vector<std::string>& models) {
  if (to_lower(provider) == "openai") {
    for (const std::string_view preferred : {"gpt-4o-mini", "gpt-4o"}) {
      if (is_listed(models, preferred)) return std::string(preferred);
    }
    return std::string(DEFAULT_OPENAI_MODEL);
  }
  for (const std::string_view preferred :
       {"gemini-3.8-flash", "gemini-3.7-flash", "gemini-3.5-flash-lite"}) {
    if (is_listed(models, preferred)) return std::string(preferred);
  }
  for (const std::string& name : models) {
    if (contains(name, "flash") && contains(name, "gemini")) return name;
  }
  return std::string(DEFAULT_GEMINI_MODEL);
}

}  // namespace zanli
