#pragma once

#include <optional>
#include <string>
#include <vector>

#include "provider/model_listing.h"
#include "provider/service_reply.h"

namespace zanli::runner {

// What one request for a provider's model list brought back.
struct ModelListing {
  bool answered = false;    // curl reached the service and got an answer
  int http_status = 0;      // of the answer; 0 when unknown
  bool over_limit = false;  // the answer was longer than MAX_LISTING_BYTES; nothing was parsed
  std::optional<std::vector<std::string>> models;  // nothing: the answer is not a listing
  std::optional<ServiceError> error;               // an answer that is an error document
};

// GET {base}/models with the key as a bearer token (none when empty), with the daemon's guards;
// extra_options go to curl as they are (an address pin).
ModelListing daemon_model_listing(const std::string& base, const std::string& key,
                                  const std::vector<std::string>& extra_options = {});

}  // namespace zanli::runner
