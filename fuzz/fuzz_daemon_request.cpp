// Raw request bytes through the daemon's own parser, limits and router, with a scratch web
// folder and settings file: every input gets an answer or waits for more, never a crash. Routes
// that reach outside services (models, updates) answer a stand-in so each run stays local.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/overrides.h"
#include "daemon/daemon_state.h"
#include "http/http_message.h"
#include "http/http_server.h"
#include "routes/router.h"
#include "settings/ai_settings.h"

namespace {

struct Scratch {
  std::string root;
  zanli::runner::DaemonState state;
  zanli::runner::DaemonContext context{state, "", 4549, [] { return std::string("127.0.0.1"); },
                                       std::nullopt};

  Scratch() {
    char pattern[] = "/tmp/zanli-fuzz-daemon-XXXXXX";
    root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root + "/www/sub");
    std::ofstream(root + "/www/index.html") << "<p>index</p>";
    std::ofstream(root + "/www/sub/page.html") << "<p>page</p>";
    std::ofstream(root + "/secret.txt") << "outside the web folder";
    ::setenv("ZANLI_TMP_DIR", root.c_str(), 1);
    ::setenv("ZANLI_APP_DIR", root.c_str(), 1);
    zanli::reload_overrides();
    context.www_dir = root + "/www";
    state.settings = zanli::default_settings();
    state.settings_path = root + "/settings.json";
  }
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& s = scratch();
  const auto handler = [&](const zanli::runner::HttpRequest& request) {
    const std::string_view path = zanli::runner::path_of(request.target);
    if (path.starts_with("/api/models") || path.starts_with("/api/ota") ||
        path.starts_with("/api/key-check")) {
      return zanli::runner::json_response(200, "{}");
    }
    return zanli::runner::handle_request(request, s.context);
  };
  const std::string answer = zanli::runner::answer_raw_request(
      std::string_view(reinterpret_cast<const char*>(data), size), handler);
  if (answer.find("outside the web folder") != std::string::npos) std::abort();
  std::filesystem::remove(s.root + "/zanli_ai_cmd");
  return 0;
}
