#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/model_listing.h"
#include "daemon/daemon_state.h"
#include "http/http_message.h"

namespace zanli::runner {

// Provider (P), key (K) and base URL (E) asked for; empty when not given.
struct ModelsInputs {
  std::string provider;
  std::string api_key;
  std::string endpoint;
};

// "%XX" becomes the character U+00XX; a "%" without two hex digits is dropped together with the
// characters it took; "+" stays "+".
std::string decode_query_value(std::string_view value);
ModelsInputs models_inputs_from_query(std::string_view query);
ModelsInputs models_inputs_from_body(std::string_view body);

HttpResponse answer_models(DaemonContext& context, const HttpRequest& request);

}  // namespace zanli::runner
