#pragma once

#include "daemon/daemon_state.h"
#include "daemon/slow_worker.h"
#include "http/http_message.h"
#include "http/http_server.h"

namespace zanli::runner {

// The route table: one whole request in, its answer out, after the API guards.
HttpResponse handle_request(const HttpRequest& request, DaemonContext& context);

// Routes that wait on the network (model listing, key check, update check and install).
bool is_slow_route(const HttpRequest& request);

// On the handling thread: answers the request here, or hands a slow one to the worker; a slow
// request that finds the worker busy is answered 503 at once.
void dispatch_request(PendingRequest pending, DaemonContext& context, SlowWorker& worker);

}  // namespace zanli::runner
