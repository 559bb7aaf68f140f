/*
 * Answers the daemon's model-list request. It reads provider, key and endpoint from a GET query or
 * a POST JSON body and fills the gaps from the stored settings under the state lock. It then lists
 * the models at the resulting base URL and writes JSON with the count, endpoint, models, provider
 * and a recommended model. A stored key is sent only to the built-in service URLs. An endpoint
 * named by the client is checked and address-pinned before curl runs, and a refused address gives
 * an empty list, still with status 200.
 */
#include "api/models_api.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "api/listing_address.h"
#include "config/overrides.h"
#include "log/diagnostics.h"
#include "provider/provider.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli::runner {
namespace {

using nlohmann::json;

// Folds the digits most significant first, so {'4','1'} gives 4*16+1 = 65; an empty list or any
// non-hex character gives nothing.
std::optional<unsigned> hex_value(const std::vector<char32_t>& digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char32_t c : digits) {
    value *= 16;
    if (c >= '0' && c <= '9') {
      value += static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value += static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value += static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// An absent or non-string member reads as empty, the same as not given, so complete_inputs fills
// it from the settings.
std::string string_member(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Step 1: whatever the request left out comes from the stored settings.
ModelsInputs complete_inputs(ModelsInputs inputs, const AiSettings& stored) {
  if (inputs.provider.empty()) inputs.provider = stored.provider;
  if (inputs.api_key.empty()) {
    inputs.api_key = choose_api_key(stored, provider_name(inputs.provider), LegacyKey::ByPrefix,
                                    KeyTest::AsStored);
  }
  if (inputs.endpoint.empty()) {
    // The stored endpoint belongs to the stored provider, so it is reused only when the same
    // provider is asked for; otherwise the provider's default base URL is used.
    if (same_provider(inputs.provider, stored.provider) && !stored.endpoint.empty()) {
      inputs.endpoint = stored.endpoint;
    } else {
      inputs.endpoint = default_base_url(inputs.provider);
    }
  }
  return inputs;
}

bool is_service_base_url(std::string_view base) {
  return base == openai_base_url() || base == gemini_compat_base_url();
}

}  // namespace

std::string decode_query_value(std::string_view value) {
  const auto characters = decode_utf8(value);
  std::string decoded;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] != U'%') {
      append_utf8(decoded, characters[i]);
      continue;
    }
    // Takes at most the two characters after "%", fewer at the end of the value. "%41" takes 2 and
    // gives 'A'. When a taken character is not hex, nothing is appended, and i still skips the
    // taken characters.
    const std::size_t take = std::min<std::size_t>(2, characters.size() - i - 1);
    const std::vector<char32_t> digits(
        characters.begin() + static_cast<std::ptrdiff_t>(i + 1),
        characters.begin() + static_cast<std::ptrdiff_t>(i + 1 + take));
    if (const auto code = hex_value(digits)) append_utf8(decoded, static_cast<char32_t>(*code));
    i += take;
  }
  return decoded;
}

ModelsInputs models_inputs_from_query(std::string_view query) {
  ModelsInputs inputs;
  std::size_t start = 0;
  // "<=" lets an empty query or a trailing "&" still yield one last, empty pair. For "" the loop
  // sees start 0 and end 0, then start becomes 1 and the loop stops.
  while (start <= query.size()) {
    const auto end = std::min(query.find('&', start), query.size());
    const auto pair = query.substr(start, end - start);
    const auto equals = pair.find('=');
    const auto name = pair.substr(0, equals);
    const auto value = pair.substr(std::min(equals + 1, pair.size()));
    if (equals == std::string_view::npos) {
      // A pair without "=" names nothing.
    } else if (name == "provider") {
      inputs.provider = decode_query_value(value);
    } else if (name == "api_key") {
      inputs.api_key = decode_query_value(value);
    } else if (name == "endpoint") {
      inputs.endpoint = decode_query_value(value);
    }
    start = end + 1;
  }
  return inputs;
}

ModelsInputs models_inputs_from_body(std::string_view body) {
  // A body that is too deep, does not parse (parse is called without exceptions) or is not an
  // object gives all-empty inputs, so every value then comes from the stored settings.
  if (!json_nesting_at_most(body, MAX_REQUEST_JSON_DEPTH)) return {};
  const json document = json::parse(body, nullptr, false);
  if (!document.is_object()) return {};
  return {string_member(document, "provider"), string_member(document, "api_key"),
          string_member(document, "endpoint")};
}

HttpResponse answer_models(DaemonContext& context, const HttpRequest& request) {
  ModelsInputs asked;
  if (request.method == "GET") {
    asked = models_inputs_from_query(query_of(request.target));
  } else if (request.method == "POST") {
    asked = models_inputs_from_body(request.body);
  }

  ModelsInputs inputs;
  {
    // Adopting file changes and reading the settings under one lock means the completed inputs
    // come from a single record.
    std::lock_guard guard(context.state.lock);
    adopt_settings_file_changes(context.state);
    inputs = complete_inputs(asked, context.state.settings);
  }
  const std::string base = base_url_or_default(inputs.endpoint, inputs.provider);
  std::string key = trim_copy(inputs.api_key);
  // A stored key only ever goes to the services themselves: anyone on the network can name an
  // endpoint, and must not be able to collect the user's key with it.
  if (asked.api_key.empty() && !is_service_base_url(base)) key.clear();

  std::vector<std::string> models;
  // Nor may a named endpoint make the console ask itself or its own network segment; the
  // built-in addresses are trusted whatever they point at.
  std::optional<std::vector<std::string>> pin = std::vector<std::string>{};
  if (!asked.endpoint.empty() && !is_service_base_url(base)) {
    pin = is_listing_address_allowed(base) ? pinned_listing_options(base) : std::nullopt;
  }
  if (!pin) {
    print_diagnostic("[Runner]", "Refused to list models at a local or non-http address");
  } else {
    // A failed request, or an answer that is not a listing, becomes an empty model list.
    models = daemon_model_listing(base, key, *pin).models.value_or(std::vector<std::string>{});
  }
  std::string answer = "{\"count\":" + std::to_string(models.size());
  answer += ",\"endpoint\":" + json_quote(base);
  answer += ",\"models\":[";
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (i > 0) answer += ',';
    answer += json_quote(models[i]);
  }
  answer += "],\"provider\":" + json_quote(inputs.provider);
  answer += ",\"recommended\":" +
            json_quote(choose_listed_model(inputs.provider, models, ModelChoice::Recommendation));
  answer += "}";
  return json_response(200, std::move(answer));
}

}  // namespace zanli::runner
