#include "routes/router.h"

#include "api/ask_api.h"
#include "api/chats_api.h"
#include "api/key_check_api.h"
#include "api/models_api.h"
#include "api/ota_api.h"
#include "api/settings_api.h"
#include "api/status_api.h"
#include "http/request_guard.h"
#include "http/static_files.h"
#include "log/diagnostics.h"

namespace zanli::runner {
namespace {

HttpResponse preflight() {
  HttpResponse response;
  response.status = 204;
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

// How a route is answered: on the connection thread without waiting (Quick), on the handling
// thread (Ordinary), or on the slow-work thread because it waits on the network (Slow).
enum class RouteSpeed { Quick, Ordinary, Slow };

struct Route {
  std::string_view path;
  std::string_view method;  // empty: any method
  RouteSpeed speed;
  HttpResponse (*answer)(const HttpRequest& request, DaemonContext& context);
};

// Every API route, once. A request that matches none is an old admin address or a page file.
constexpr Route ROUTES[] = {
    {"/api/status", "", RouteSpeed::Quick,
     [](const HttpRequest&, DaemonContext& c) { return answer_status(c); }},
    {"/api/settings", "GET", RouteSpeed::Ordinary,
     [](const HttpRequest&, DaemonContext& c) { return answer_settings_get(c); }},
    {"/api/settings", "POST", RouteSpeed::Ordinary,
     [](const HttpRequest& r, DaemonContext& c) { return answer_settings_post(c, r.body); }},
    {"/api/models", "", RouteSpeed::Slow,
     [](const HttpRequest& r, DaemonContext& c) { return answer_models(c, r); }},
    {"/api/ota/check", "", RouteSpeed::Slow,
     [](const HttpRequest&, DaemonContext&) { return answer_ota_check(); }},
    {"/api/ota/apply", "POST", RouteSpeed::Slow,
     [](const HttpRequest&, DaemonContext&) { return answer_ota_apply(); }},
    {"/api/key-check", "GET", RouteSpeed::Slow,
     [](const HttpRequest&, DaemonContext& c) { return answer_key_check(c); }},
    {"/api/ask", "POST", RouteSpeed::Ordinary,
     [](const HttpRequest& r, DaemonContext& c) { return answer_ask(c, r.body); }},
    {"/api/chats/delete-all", "POST", RouteSpeed::Ordinary,
     [](const HttpRequest&, DaemonContext& c) { return answer_delete_all_chats(c); }},
};

// The API route of a request, or null. OPTIONS is answered by the preflight before any route.
const Route* find_route(const HttpRequest& request) {
  if (request.method == "OPTIONS") return nullptr;
  const std::string_view path = path_of(request.target);
  for (const Route& route : ROUTES) {
    if (route.path == path && (route.method.empty() || route.method == request.method)) {
      return &route;
    }
  }
  return nullptr;
}

}  // namespace

HttpResponse handle_request(const HttpRequest& request, DaemonContext& context) {
  if (const auto reason = foreign_request_reason(request)) {
    return refuse_foreign_request(request, *reason);
  }
  if (request.method == "OPTIONS") return preflight();
  if (const Route* route = find_route(request)) return route->answer(request, context);
  const std::string_view path = path_of(request.target);
  if (is_old_admin_address(path)) return redirect_to_admin();
  return serve_static(context.www_dir, path);
}

SharedAnswer quick_answer(const HttpRequest& request, DaemonContext& context, QuickAnswers& quick) {
  if (request.method == "OPTIONS" || foreign_request_reason(request)) return nullptr;
  const std::string_view path = path_of(request.target);
  if (const Route* route = find_route(request)) {
    // The status is the one quick route; it is answered here only when the state is free.
    if (route->speed != RouteSpeed::Quick) return nullptr;
    auto answer = try_answer_status(context);
    if (!answer) return nullptr;
    if (!quick.status || quick.status->response.body != answer->body) {
      quick.status = prepare_answer(std::move(*answer));
    }
    return quick.status;
  }
  // A method an API route does not take still goes the ordinary way.
  if (path.starts_with("/api/") || is_old_admin_address(path)) return nullptr;
  return quick.files.find(path);
}

bool is_slow_route(const HttpRequest& request) {
  const Route* route = find_route(request);
  return route != nullptr && route->speed == RouteSpeed::Slow;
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
  if (worker.try_take(pending)) return;
  print_diagnostic("[Runner]", "Refused " + std::string(path_of(pending.request.target)) +
                                   ": another slow request is running");
  pending.answer(json_response(503, "{\"error\":\"Console is busy\"}"));
}

}  // namespace zanli::runner
