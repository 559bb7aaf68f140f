#pragma once

#include "api/model_listing.h"
#include "daemon/daemon_state.h"
#include "http/http_message.h"

namespace zanli::runner {

// The answer body for a listing made with the stored key, in the words the page shows:
// accepted with N models, refused (400, 401, 403), unreachable, or another service error.
std::string format_key_check(const std::string& provider, const ModelListing& listing);

// GET /api/key-check: asks the current provider's own service, at its built-in address only,
// for its model list with the stored key, and tells whether the key was accepted.
HttpResponse answer_key_check(DaemonContext& context);

}  // namespace zanli::runner
