#include "api/key_check_api.h"

#include <algorithm>

#include "provider/provider.h"
#include "text/json_text.h"

namespace zanli::runner {

std::string format_key_check(const std::string& provider, const ModelListing& listing) {
  if (!listing.answered) return R"({"ok":false,"reason":"unreachable"})";
  const int status = listing.http_status;
  // A valid key whose Google Cloud project has the Generative Language API switched off.
  if (listing.error && std::find(listing.error->reasons.begin(), listing.error->reasons.end(),
                                 "SERVICE_DISABLED") != listing.error->reasons.end()) {
    return R"({"ok":false,"reason":"service_disabled"})";
  }
  // The service is not offered where the console connects from: no key would do better.
  if (listing.error && error_cause(*listing.error, status) == ErrorCause::Region) {
    return R"({"ok":false,"reason":"region"})";
  }
  if (status == 400 || status == 401 || status == 403) {
    return R"({"ok":false,"reason":"invalid_key"})";
  }
  if (status >= 200 && status < 300 && listing.models) {
    return "{\"ok\":true,\"provider\":" + json_quote(provider) +
           ",\"models\":" + std::to_string(listing.models->size()) + "}";
  }
  return "{\"ok\":false,\"reason\":\"service_error\",\"status\":" + std::to_string(status) + "}";
}

HttpResponse answer_key_check(DaemonContext& context) {
  AiSettings settings;
  {
    std::lock_guard guard(context.state.lock);
    adopt_settings_file_changes(context.state);
    settings = context.state.settings;
  }
  const std::string key = effective_api_key(settings);
  if (key.empty()) return json_response(200, R"({"ok":false,"reason":"no_key"})");
  // The built-in address of the provider, never the stored endpoint: the key goes nowhere else.
  const ModelListing listing = daemon_model_listing(default_base_url(settings.provider), key);
  return json_response(200, format_key_check(settings.provider, listing));
}

}  // namespace zanli::runner
