#pragma once

#include "daemon/daemon_state.h"
#include "http/http_message.h"

namespace zanli::runner {

// The route table: one whole request in, its answer out. Runs on the single handling thread.
HttpResponse handle_request(const HttpRequest& request, DaemonContext& context);

}  // namespace zanli::runner
