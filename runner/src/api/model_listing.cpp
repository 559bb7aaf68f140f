#include "api/model_listing.h"

#include <cstdlib>

#include "daemon/diagnostics.h"

namespace zanli::runner {

ModelListing daemon_model_listing(const std::string& base, const std::string& key,
                                  const std::vector<std::string>& extra_options) {
  const auto ran =
      fetch_model_listing(base, key, ListingClient::Daemon, MODEL_LIST_LIMITS, extra_options);

  ModelListing listing;
  if (!ran) return listing;
  listing.http_status = std::atoi(ran->stderr_bytes.c_str());
  if (ran->stdout_over_limit) {
    listing.answered = true;
    listing.over_limit = true;
    print_diagnostic("[Runner]", "Model listing longer than " +
                                     std::to_string(MAX_LISTING_BYTES / 1024) +
                                     " KiB: stopped and ignored");
    return listing;
  }
  if (!ran->success()) return listing;
  listing.answered = true;
  ListingContent content = read_model_listing(ran->stdout_bytes, ListingReading::Daemon);
  if (content.is_listing) listing.models = std::move(content.models);
  return listing;
}

}  // namespace zanli::runner
