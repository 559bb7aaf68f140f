// zanli-ai-runner: the companion daemon. Start-up order: options, settings path, local address,
// banner, port, settings, state; then the connection thread parses requests, answers page files
// and the status itself, and this thread answers the others one at a time in arrival order,
// handing those that wait on the network to the slow-work thread.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "daemon/daemon_state.h"
#include "daemon/local_address.h"
#include "daemon/slow_worker.h"
#include "daemon/startup.h"
#include "files/files.h"
#include "http/http_server.h"
#include "net/local_ip.h"
#include "options/runner_options.h"
#include "routes/router.h"
#include "settings/ai_settings.h"

int main(int argc, char** argv) {
  using namespace zanli;
  using namespace zanli::runner;

  // A client that goes away mid-answer must not end the daemon.
  std::signal(SIGPIPE, SIG_IGN);

  const RunnerOptions options =
      parse_runner_options(std::vector<std::string>(argv + 1, argv + argc));
  const std::string settings_path = choose_settings_path(options);
  const std::string local_ip = discover_local_ip();

  std::fputs(format_banner(options, local_ip).c_str(), stdout);
  std::fflush(stdout);

  const auto listening = open_listening_socket(options.port);
  if (!listening) {
    std::fprintf(stderr, "Failed to bind ZANLI-AI server on %s: %s\n",
                 bind_address(options.port).c_str(), listening.error().c_str());
    return 1;
  }

  DaemonState state;
  state.settings_path = settings_path;
  // Left by a save that was cut off; the app may be saving right now, but not for a minute.
  remove_stale_temp_files(settings_path, std::chrono::minutes(1));
  state.settings = load_daemon_settings(settings_path);
  state.file_stamp = stamp_of(settings_path);
  state.started_at = std::chrono::steady_clock::now();

  LocalAddress local_address;
  DaemonContext context{state, options.www_dir, options.port,
                        [&local_address] { return local_address.get(); }, std::nullopt};
  SlowWorker worker(
      [&context](const HttpRequest& request) { return handle_request(request, context); });
  RequestQueue queue;
  QuickAnswers quick(options.www_dir);
  HttpServer server(listening.value(), queue, {}, [&context, &quick](const HttpRequest& request) {
    return quick_answer(request, context, quick);
  });
  serve_requests(queue, [&context, &worker](PendingRequest pending) {
    dispatch_request(std::move(pending), context, worker);
  });
}
