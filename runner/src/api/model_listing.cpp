/*
 * Turns one capped fetch of a provider's model pages into a ModelListing, which records whether
 * the service answered, its HTTP status, whether the answer was over the limit, and either the
 * model names or the service's error document.
 */
#include "api/model_listing.h"

#include <cstdlib>

#include "log/diagnostics.h"
#include "text/json_text.h"

namespace zanli::runner {

ModelListing daemon_model_listing(const std::string& base, const std::string& key,
                                  const std::vector<std::string>& extra_options) {
  FetchedListing fetched =
      fetch_all_model_pages(base, key, ListingClient::Daemon, MODEL_LIST_LIMITS, extra_options);
  const RunResult& ran = fetched.first;

  ModelListing listing;
  if (!ran) return listing;
  // The status is read from the stderr text with atoi, so text that does not start with digits
  // gives 0, the "unknown" value.
  listing.http_status = std::atoi(ran->stderr_bytes.c_str());
  if (ran->stdout_over_limit) {
    listing.answered = true;
    listing.over_limit = true;
    print_diagnostic("[Runner]", "Model listing longer than " +
                                     std::to_string(MAX_LISTING_BYTES / 1024) +
                                     " KiB: stopped and ignored");
    return listing;
  }
  // The over-limit case above is checked before success, so it counts as answered even when curl
  // failed; any other failed run is not answered.
  if (!ran->success()) return listing;
  listing.answered = true;
  if (fetched.content.is_listing) {
    listing.models = std::move(fetched.content.models);
  } else if (json_nesting_at_most(ran->stdout_bytes, MAX_REQUEST_JSON_DEPTH)) {
    // Not a listing: the service's error document says why (a refused key, an API that is off).
    if (const auto document = parse_json_document(ran->stdout_bytes)) {
      listing.error = find_service_error(*document);
    }
  }
  return listing;
}

}  // namespace zanli::runner
