#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanli::runner {

// A listing is a few kilobytes; anything near this is not one, and is not kept in memory.
inline constexpr std::size_t MAX_LISTING_BYTES = 1024 * 1024;

// What one request for a provider's model list brought back.
struct ModelListing {
  bool answered = false;    // curl reached the service and got an answer
  int http_status = 0;      // of the last answer after redirects; 0 when unknown
  bool over_limit = false;  // the answer was longer than MAX_LISTING_BYTES; nothing was parsed
  std::optional<std::vector<std::string>> models;  // nothing: the answer is not a listing
};

// GET {base}/models with the key as a bearer token (none when empty).
ModelListing fetch_model_listing(const std::string& base, const std::string& key);

// Model identifiers from a listing: "data"[].id (OpenAI form) or "models"[].name (Gemini's
// native form), without a leading "models/"; nothing for any other document.
std::optional<std::vector<std::string>> read_model_listing(std::string_view listing);
// The same, with an empty list for anything that is not a listing.
std::vector<std::string> parse_model_listing(std::string_view listing);

}  // namespace zanli::runner
