#include "api/status_api.h"

#include "core/version.h"
#include "text/json_text.h"

namespace zanli::runner {

HttpResponse answer_status(DaemonContext& context) {
  std::chrono::steady_clock::time_point started_at;
  {
    std::lock_guard guard(context.state.lock);
    adopt_settings_file_changes(context.state);
    started_at = context.state.started_at;
  }
  const auto now = std::chrono::steady_clock::now();
  const long long uptime =
      now < started_at ? 0
                       : std::chrono::duration_cast<std::chrono::seconds>(now - started_at).count();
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

}  // namespace zanli::runner
