#pragma once

#include <optional>

#include "daemon/daemon_state.h"
#include "http/http_message.h"

namespace zanli::runner {

HttpResponse answer_status(DaemonContext& context);

// The same answer without waiting for the state's lock: nothing while another thread holds it.
std::optional<HttpResponse> try_answer_status(DaemonContext& context);

}  // namespace zanli::runner
