/*
 * Picks and repairs model names against the fixed lists in models.h. Exact, case-sensitive lookups
 * decide whether a stored or listed name is kept; otherwise the provider's default is returned.
 * gemini_model_chain orders the three Gemini attempts, and choose_listed_model picks from a
 * provider's listing.
 */
#include "provider/models.h"

#include <algorithm>

#include "provider/provider_name.h"
#include "text/utf8.h"

namespace zanli {
namespace {

bool is_listed(const std::vector<std::string>& models, std::string_view name) {
  return std::find(models.begin(), models.end(), name) != models.end();
}

// The first preference that is listed, compared exactly.
template <std::size_t N>
const std::string_view* first_listed(const std::array<std::string_view, N>& preferences,
                                     const std::vector<std::string>& models) {
  // The loop walks the preferences, not the listing, so preference order wins: a listing of gpt-4o
  // then gpt-4o-mini still yields gpt-4o-mini.
  for (const std::string_view& preferred : preferences) {
    if (is_listed(models, preferred)) return &preferred;
  }
  return nullptr;
}

}  // namespace

bool is_accepted_gemini_model(std::string_view model) {
  return std::find(ACCEPTED_GEMINI_MODELS.begin(), ACCEPTED_GEMINI_MODELS.end(), model) !=
         ACCEPTED_GEMINI_MODELS.end();
}

std::string repaired_gemini_model(std::string_view model) {
  return std::string(is_accepted_gemini_model(model) ? model : DEFAULT_GEMINI_MODEL);
}

std::string repaired_openai_model(std::string_view model) {
  const bool usable = !starts_with(model, "gemini") && !trim(model).empty();
  return std::string(usable ? model : DEFAULT_OPENAI_MODEL);
}

GeminiModelChain gemini_model_chain(std::string_view stored_model) {
  if (!is_accepted_gemini_model(stored_model)) return DEFAULT_GEMINI_CHAIN;
  GeminiModelChain chain{};
  std::size_t next = 0;
  // The stored name goes first and the loop skips it. Each accepted name occurs once in the
  // default chain, so exactly two more are added and next ends at 3. For example, gemini-3.7-flash
  // gives 3.7-flash, 3.8-flash, 3.5-flash-lite.
  chain[next++] = stored_model;
  for (const std::string_view model : DEFAULT_GEMINI_CHAIN) {
    if (model != stored_model) chain[next++] = model;
  }
  return chain;
}

std::string choose_listed_model(std::string_view provider, const std::vector<std::string>& models,
                                ModelChoice choice) {
  const bool replacement = choice == ModelChoice::Replacement;
  if (provider_name(provider) == ProviderName::OpenAi) {
    if (replacement) {
      if (const auto* listed = first_listed(PREFERRED_OPENAI_MODELS, models)) {
        return std::string(*listed);
      }
    }
    return std::string(DEFAULT_OPENAI_MODEL);
  }
  if (const auto* listed = first_listed(ACCEPTED_GEMINI_MODELS, models)) {
    return std::string(*listed);
  }
  // Only a replacement falls back to any listed name with both words, in listing order.
  if (replacement) {
    for (const std::string& name : models) {
      if (contains(name, "flash") && contains(name, "gemini")) return name;
    }
  }
  return std::string(DEFAULT_GEMINI_MODEL);
}

}  // namespace zanli
