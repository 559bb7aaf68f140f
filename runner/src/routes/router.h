#pragma once

#include "daemon/daemon_state.h"
#include "daemon/slow_worker.h"
#include "http/http_message.h"
#include "http/http_server.h"
#include "http/prepared_files.h"

namespace zanli::runner {

// One whole request in, its answer out, after the API guards.
HttpResponse handle_request(const HttpRequest& request, DaemonContext& context);

// What the connection thread keeps between requests to answer them at once.
struct QuickAnswers {
  explicit QuickAnswers(std::string www_dir) : files(std::move(www_dir)) {}
  PreparedFiles files;
  SharedAnswer status;  // the last status answer, used again while its bytes stay the same
};

// On the connection thread: the answer handle_request would give to a status request or a
// request for a page file, when it can be given without waiting; null for every other request
// (and for a refused one), which goes to the handling thread.
SharedAnswer quick_answer(const HttpRequest& request, DaemonContext& context, QuickAnswers& quick);

// Routes that wait on the network (model listing, key check, update check and install).
bool is_slow_route(const HttpRequest& request);

// On the handling thread: answers the request here, or hands a slow one to the worker; a slow
// request that finds the worker busy is answered 503 at once.
void dispatch_request(PendingRequest pending, DaemonContext& context, SlowWorker& worker);

}  // namespace zanli::runner
