#include "provider/model_listing.h"

#include <nlohmann/json.hpp>

#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli {
namespace {

using nlohmann::json;

constexpr std::string_view MODELS_PREFIX = "models/";

// The string `key` of each object element of the array, in order.
std::vector<std::string> strings_of(const json& array, const char* key, bool strip_prefix) {
  std::vector<std::string> found;
  for (const json& entry : array) {
    if (!entry.is_object()) continue;
    const auto value = entry.find(key);
    if (value == entry.end() || !value->is_string()) continue;
    std::string name = value->get<std::string>();
    if (strip_prefix && starts_with(name, MODELS_PREFIX)) name.erase(0, MODELS_PREFIX.size());
    found.push_back(std::move(name));
  }
  return found;
}

}  // namespace

RunResult fetch_model_listing(const std::string& base, const std::string& key, ListingClient client,
                              const CurlLimits& limits,
                              const std::vector<std::string>& extra_options) {
  const bool daemon = client == ListingClient::Daemon;
  CurlCall call;
  // A redirect would take the daemon's request to an address nobody checked.
  call.options = {"-4", "-s"};
  if (!daemon) call.options.emplace_back("-L");
  call.options.insert(call.options.end(), extra_options.begin(), extra_options.end());
  // An address from a client must not make curl read local files.
  if (daemon) call.options.insert(call.options.end(), {"--proto", "=http,https"});
  for (std::string& option : curl_limit_options(limits)) call.options.push_back(std::move(option));
  if (daemon) call.options.insert(call.options.end(), {"-w", "%{stderr}%{http_code}"});
  call.url = base + "/models";
  if (!key.empty()) call.headers.push_back("Authorization: Bearer " + key);
  RunOptions run_options;
  run_options.max_stdout_bytes = MAX_LISTING_BYTES;
  return run_curl(call, run_options);
}

ListingContent read_model_listing(std::string_view answer, ListingReading reading) {
  const bool daemon = reading == ListingReading::Daemon;
  ListingContent content;
  if (!json_nesting_at_most(answer, MAX_REQUEST_JSON_DEPTH)) {
    content.json_error = "nested too deep";
    return content;
  }
  json document;
  try {
    document = json::parse(answer);
  } catch (const json::exception& error) {
    content.json_error = error.what();
    return content;
  }
  content.is_json = true;
  if (!document.is_object()) return content;
  const auto data = document.find("data");
  const auto listed = document.find("models");
  if (data != document.end() && data->is_array()) {
    content.models = strings_of(*data, "id", daemon);
  } else if (listed != document.end() && listed->is_array()) {
    content.models = strings_of(*listed, "name", true);
  } else {
    return content;
  }
  content.is_listing = true;
  return content;
}

}  // namespace zanli
