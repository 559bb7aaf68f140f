/*
 * Builds the daemon's status answer: version, whole-second uptime since the recorded start, local
 * IP and port, and the companion URL made from the IP and port. The start time is read under the
 * state lock, either waiting for it or with a try-lock, and the answer is built after the lock is
 * released.
 */
#include "api/status_api.h"

#include <mutex>

#include "core/version.h"
#include "text/json_text.h"

namespace zanli::runner {
namespace {

// With the state's lock held.
std::chrono::steady_clock::time_point read_started_at(DaemonState& state) {
  adopt_settings_file_changes(state);
  return state.started_at;
}

HttpResponse status_since(DaemonContext& context,
                          std::chrono::steady_clock::time_point started_at) {
  const auto now = std::chrono::steady_clock::now();
  // Set to 0 when started_at lies after now; otherwise whole seconds, truncated, so 90.7 s gives
  // 90.
  const long long uptime =
      now < started_at ? 0
                       : std::chrono::duration_cast<std::chrono::seconds>(now - started_at).count();
  // The local IP lookup runs without the state lock held.
  const std::string local_ip = context.find_local_ip();
  const std::string port = std::to_string(context.port);

  std::string answer = "{\"status\":\"running\"";
  answer += ",\"version\":" + json_quote(APP_VERSION);
  answer += ",\"app\":\"zanli-ai\"";
  answer += ",\"uptime_secs\":" + std::to_string(uptime);
  answer += ",\"local_ip\":" + json_quote(local_ip);
  answer += ",\"port\":" + port;
  answer += ",\"companion_url\":" + json_quote("http://" + local_ip + ":" + port);
  answer += "}";
  return json_response(200, std::move(answer));
}

}  // namespace

HttpResponse answer_status(DaemonContext& context) {
  std::chrono::steady_clock::time_point started_at;
  {
    std::lock_guard guard(context.state.lock);
    started_at = read_started_at(context.state);
  }
  return status_since(context, started_at);
}

std::optional<HttpResponse> try_answer_status(DaemonContext& context) {
  std::chrono::steady_clock::time_point started_at;
  {
    std::unique_lock guard(context.state.lock, std::try_to_lock);
    // Returns nothing at once when another thread holds the lock, so the caller never waits here.
    if (!guard.owns_lock()) return std::nullopt;
    started_at = read_started_at(context.state);
  }
  return status_since(context, started_at);
}

}  // namespace zanli::runner
