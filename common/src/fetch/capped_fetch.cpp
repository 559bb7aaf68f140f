/*
 * Bounds what update fetches may cost. Both calls use the same curl options (-4, -s, -L), then
 * curl_limit_options, then redirect_options for the URL. The manifest is kept in memory up to
 * MAX_MANIFEST_BYTES. A download goes to a file under curl's --max-filesize and a file byte limit
 * on the run, and is deleted unless it succeeded.
 */
#include "fetch/capped_fetch.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "install/install_steps.h"
#include "text/utf8.h"

namespace zanli {
namespace {

// curl's exit status when --max-filesize refuses a download of announced length.
constexpr int CURL_FILE_TOO_LARGE = 63;

}  // namespace

std::uint64_t download_limit_bytes(std::optional<double> size_mb) {
  constexpr double MIB = 1024.0 * 1024.0;
  if (!size_mb) return MAX_UNSIZED_DOWNLOAD_BYTES;
  // Held well inside 32 bits so that the limit means the same on the 32-bit build.
  const double stated = std::clamp(*size_mb, 0.0, 2000.0);
  // For 3.5 MiB: 3670016 + 1048576 = 4718592 bytes; a negative size gives 1 MiB.
  return static_cast<std::uint64_t>(stated * MIB) + static_cast<std::uint64_t>(MIB);
}

std::vector<std::string> redirect_options(std::string_view url) {
  if (ascii_lower(url).starts_with("https://")) return {"--proto-redir", "=https"};
  return {};
}

Result<std::string, ManifestFetchFailure> fetch_manifest_text(const std::string& url,
                                                              const CurlLimits& limits) {
  using Fetched = Result<std::string, ManifestFetchFailure>;
  CurlCall call;
  call.options = {"-4", "-s", "-L"};
  for (auto& option : curl_limit_options(limits)) call.options.push_back(std::move(option));
  for (auto& option : redirect_options(url)) call.options.push_back(std::move(option));
  call.url = url;
  RunOptions run_options;
  run_options.max_stdout_bytes = MAX_MANIFEST_BYTES;
  auto ran = run_curl(call, run_options);
  // Checked before success, so a reply past the cap is TooLong whatever curl's exit status.
  if (ran && ran->stdout_over_limit) return Fetched::failure(ManifestFetchFailure::TooLong);
  // An empty body counts as Unreachable even after success.
  if (!ran || !ran->success() || ran->stdout_bytes.empty()) {
    return Fetched::failure(ManifestFetchFailure::Unreachable);
  }
  return std::move(ran->stdout_bytes);
}

DownloadOutcome download_capped(const std::string& url, const std::string& path,
                                std::uint64_t max_bytes, const CurlLimits& limits) {
  std::vector<std::string> options = {"-4", "-s", "-L"};
  for (auto& option : curl_limit_options(limits)) options.push_back(std::move(option));
  options.insert(options.end(), {"--max-filesize", std::to_string(max_bytes)});
  for (auto& option : redirect_options(url)) options.push_back(std::move(option));
  RunOptions run_options;
  run_options.max_file_bytes = max_bytes;
  DownloadOutcome outcome{download_update(url, path, std::move(options), run_options)};
  // Exit 63 means an announced length over the limit; SIGXFSZ means a body written past it.
  outcome.too_large = outcome.run && (outcome.run->exit_code == CURL_FILE_TOO_LARGE ||
                                      outcome.run->signal == SIGXFSZ);
  if (!outcome.ok()) ::unlink(path.c_str());
  return outcome;
}

}  // namespace zanli
