#include "api/model_listing.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "daemon/diagnostics.h"
#include "process/curl_call.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli::runner {

ModelListing fetch_model_listing(const std::string& base, const std::string& key) {
  CurlCall call;
  // Only http(s): an endpoint from the request must not make curl read local files. The status
  // goes to standard error so that standard output stays the listing alone.
  call.options = {"-4", "-s",         "-L", "--proto", "=http,https",          "--connect-timeout",
                  "6",  "--max-time", "12", "-w",      "%{stderr}%{http_code}"};
  call.url = base + "/models";
  if (!key.empty()) call.headers.push_back("Authorization: Bearer " + key);
  RunOptions run_options;
  run_options.max_stdout_bytes = MAX_LISTING_BYTES;
  const auto ran = run_curl(call, run_options);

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
  listing.models = read_model_listing(ran->stdout_bytes);
  return listing;
}

std::optional<std::vector<std::string>> read_model_listing(std::string_view listing) {
  using nlohmann::json;
  if (!json_nesting_at_most(listing, MAX_REQUEST_JSON_DEPTH)) return std::nullopt;
  const json document = json::parse(listing, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  std::vector<std::string> models;
  const auto add = [&models](std::string name) {
    constexpr std::string_view PREFIX = "models/";
    if (starts_with(name, PREFIX)) name.erase(0, PREFIX.size());
    models.push_back(std::move(name));
  };
  if (const auto data = document.find("data"); data != document.end() && data->is_array()) {
    for (const auto& entry : *data) {
      if (entry.is_object()) {
        if (const auto id = entry.find("id"); id != entry.end() && id->is_string()) add(*id);
      }
    }
  } else if (const auto list = document.find("models");
             list != document.end() && list->is_array()) {
    for (const auto& entry : *list) {
      if (entry.is_object()) {
        if (const auto name = entry.find("name"); name != entry.end() && name->is_string()) {
          add(*name);
        }
      }
    }
  } else {
    return std::nullopt;
  }
  return models;
}

std::vector<std::string> parse_model_listing(std::string_view listing) {
  return read_model_listing(listing).value_or(std::vector<std::string>{});
}

}  // namespace zanli::runner
