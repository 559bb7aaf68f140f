// Runs one install the way each program does it, for the kill test:
//   install_driver app URL SHA256 [N]   the app's install_update
//   install_driver daemon [N]           the daemon's POST /api/ota/apply
// With N, the driver kills itself (and its process group) with SIGKILL at the install's N-th
// step boundary; it exits 0 when the install ended before that.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/ota_api.h"
#include "install/install_steps.h"
#include "update/update_install.h"

namespace {

long kill_at = 0;
long steps_done = 0;

void count_step(std::string_view) {
  if (++steps_done == kill_at) ::kill(0, SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  const int step_arg = kind == "app" ? 4 : 2;
  if (argc > step_arg) kill_at = std::strtol(argv[step_arg], nullptr, 10);
  zanli::set_install_step_hook(count_step);

  if (kind == "app" && argc > 3) {
    zanli::OtaManifest manifest;
    manifest.version = "9.9.9";
    manifest.download_url = argv[2];
    manifest.sha256 = argv[3];
    const zanli::InstallResult result = zanli::install_update(manifest);
    std::printf("%s\n", result.ok ? "installed" : result.message.c_str());
    return 0;
  }
  if (kind == "daemon") {
    std::printf("%s\n", zanli::runner::answer_ota_apply().body.c_str());
    return 0;
  }
  std::fputs("usage: install_driver app URL SHA256 [N] | daemon [N]\n", stderr);
  return 2;
}
