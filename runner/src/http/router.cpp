/*
 * Routes requests in three stages. quick_answer runs on the connection thread and serves the
 * status and page files from prepared answers; whatever it declines reaches dispatch_request on
 * the handling thread, which answers at once, gives a slow route to the worker, or answers 503;
 * handle_request is the route table both paths end in.
 */
#include "http/router.h"

#include "api/ask_api.h"
#include "api/key_check_api.h"
#include "api/models_api.h"
#include "api/ota_api.h"
#include "api/settings_api.h"
#include "api/status_api.h"
#include "daemon/diagnostics.h"
#include "http/request_guard.h"
#include "http/static_files.h"

namespace zanli::runner {
namespace {

HttpResponse preflight() {
  HttpResponse response;
  response.status = 204;
  // Any origin is allowed here: the foreign check has already passed, and it never refuses OPTIONS
  // over its Origin.
  response.headers = {{"Access-Control-Allow-Origin", "*"},
                      {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                      {"Access-Control-Allow-Headers", "Content-Type, Authorization"}};
  return response;
}

HttpResponse redirect_to_admin() {
  HttpResponse response;
  response.status = 302;
  response.headers = {{"Access-Control-Allow-Origin", "*"}, {"Location", "/?admin=true"}};
  return response;
}

bool is_old_admin_address(std::string_view path) {
  return path == "/admin" || path == "/admin/" || path == "/settings" || path == "/settings/";
}

}  // namespace

HttpResponse handle_request(const HttpRequest& request, DaemonContext& context) {
  const std::string_view path = path_of(request.target);
  const std::string& method = request.method;

  // The guard runs before any route, so even an OPTIONS under /api/ with a Host that is not an
  // address gets 403.
  if (const auto reason = foreign_request_reason(request)) {
    return refuse_foreign_request(request, *reason);
  }
  // OPTIONS gets the preflight on every path, page paths included.
  if (method == "OPTIONS") return preflight();
  // The status and, below, models and the update check answer any method.
  if (path == "/api/status") return answer_status(context);
  if (path == "/api/settings" && method == "GET") return answer_settings_get(context);
  if (path == "/api/settings" && method == "POST") {
    return answer_settings_post(context, request.body);
  }
  if (path == "/api/models") return answer_models(context, request);
  if (path == "/api/ota/check") return answer_ota_check();
  if (path == "/api/ota/apply" && method == "POST") return answer_ota_apply();
  if (path == "/api/key-check" && method == "GET") return answer_key_check(context);
  if (path == "/api/ask" && method == "POST") return answer_ask(context, request.body);
  if (is_old_admin_address(path)) return redirect_to_admin();
  // Anything unmatched, such as GET /api/ask or an unknown /api/ path, goes to the static files,
  // which fall back to index.html.
  return serve_static(context.www_dir, path);
}

SharedAnswer quick_answer(const HttpRequest& request, DaemonContext& context, QuickAnswers& quick) {
  const std::string_view path = path_of(request.target);
  // OPTIONS and refused requests go to the queue so that handle_request answers them, printing the
  // refusal line.
  if (request.method == "OPTIONS" || foreign_request_reason(request)) return nullptr;
  if (path == "/api/status") {
    auto answer = try_answer_status(context);
    // No quick status: the queue answers it through answer_status instead.
    if (!answer) return nullptr;
    // Only the body is compared; while it stays the same, the bytes serialised before are sent
    // again.
    if (!quick.status || quick.status->response.body != answer->body) {
      quick.status = prepare_answer(std::move(*answer));
    }
    return quick.status;
  }
  // Every other route but the page files is under /api/ or an old admin address.
  if (path.starts_with("/api/") || is_old_admin_address(path)) return nullptr;
  // Null here sends the path to the queue, where serve_static reads it for this request.
  return quick.files.find(path);
}

bool is_slow_route(const HttpRequest& request) {
  const std::string_view path = path_of(request.target);
  const std::string& method = request.method;
  // OPTIONS is never slow, so a preflight to a slow path is answered at once on this thread.
  if (method == "OPTIONS") return false;
  return path == "/api/models" || path == "/api/ota/check" ||
         (path == "/api/ota/apply" && method == "POST") ||
         (path == "/api/key-check" && method == "GET");
}

void dispatch_request(PendingRequest pending, DaemonContext& context, SlowWorker& worker) {
  const auto handle = [&context](const HttpRequest& request) {
    return handle_request(request, context);
  };
  // A refused request is answered here, without taking the worker from anyone.
  if (!is_slow_route(pending.request) || foreign_request_reason(pending.request)) {
    pending.answer(answer_safely(handle, pending.request));
    return;
  }
  // Once the worker accepts the request, nothing more is done with it here.
  if (worker.try_take(pending)) return;
  print_diagnostic("[Runner]", "Refused " + std::string(path_of(pending.request.target)) +
                                   ": another slow request is running");
  // A second slow request is answered at once rather than waiting for the first.
  pending.answer(json_response(503, "{\"error\":\"Console is busy\"}"));
}

}  // namespace zanli::runner
