/*
 * Answers questions about model names using the lists in models.h. It says whether a name is
 * accepted or belongs to the Gemini family, what replaces an unusable name, which models a request
 * tries in turn, and which listed model to choose. Names are compared exactly, letter case
 * included, by equality or prefix.
 */
#include "names/models.h"

#include <algorithm>

#include "names/provider_name.h"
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
  // The returned pointer points into the array passed in; the callers pass namespace-level
  // constants. It is nullptr when no preference is listed.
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

bool is_gemini_family_model(std::string_view model) {
  return starts_with(model, "gemini") || is_gemma_model(model);
}

bool is_gemma_model(std::string_view model) {
  return starts_with(model, "gemma");
}

std::string repaired_gemini_model(std::string_view model) {
  return std::string(is_gemini_family_model(model) ? model : DEFAULT_GEMINI_MODEL);
}

std::string repaired_openai_model(std::string_view model) {
  // Blank means nothing after trimming, so "  " gives the default. A usable name is returned
  // untrimmed.
  const bool usable = !is_gemini_family_model(model) && !trim(model).empty();
  return std::string(usable ? model : DEFAULT_OPENAI_MODEL);
}

std::vector<std::string> gemini_model_chain(std::string_view stored_model) {
  std::vector<std::string> chain;
  chain.emplace_back(trim(stored_model).empty() ? DEFAULT_GEMINI_MODEL : stored_model);
  for (const std::string_view model : DEFAULT_GEMINI_CHAIN) {
    // Only the first entry is compared. Stored "gemini-3.7-flash" gives 3.7-flash, 3.8-flash,
    // 3.5-flash-lite, and stored "gemini-3.8-flash" gives 3.8-flash, 3.5-flash-lite, 3.7-flash.
    if (model != chain.front()) chain.emplace_back(model);
  }
  return chain;
}

std::string choose_listed_model(std::string_view provider, const std::vector<std::string>& models,
                                ModelChoice choice) {
  // A recommendation for OpenAI is always the default, whatever the listing holds.
  if (provider_name(provider) == ProviderName::OpenAi) {
    // The phone page proposes the default even when the listing (which can fail) lacks it.
    if (choice == ModelChoice::Replacement) {
      if (const auto* listed = first_listed(PREFERRED_OPENAI_MODELS, models)) {
        return std::string(*listed);
      }
    }
    return std::string(DEFAULT_OPENAI_MODEL);
  }
  if (const auto* listed = first_listed(ACCEPTED_GEMINI_MODELS, models)) {
    return std::string(*listed);
  }
  // For a listing ["gemini-pro", "gemini-4-flash"] with no accepted name, this gives
  // "gemini-4-flash".
  for (const std::string& name : models) {
    if (contains(name, "flash") && starts_with(name, "gemini")) return name;
  }
  for (const std::string& name : models) {
    if (starts_with(name, "gemini")) return name;
  }
  return std::string(DEFAULT_GEMINI_MODEL);
}

}  // namespace zanli
