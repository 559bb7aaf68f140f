#include "update/update_check.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/overrides.h"
#include "core/version.h"
#include "fetch/capped_fetch.h"
#include "manifest/parse_manifest.h"
#include "manifest/version_rule.h"
#include "text/utf8.h"
#include "update/ota_log.h"

namespace zanli {
namespace {

// The body of one manifest request, or nothing when curl could not start, failed, or sent no
// byte (an empty answer counts as unreachable so that the fallback is tried). An answer too long
// to be a manifest is read as far as the cap and taken as an invalid manifest.
std::optional<std::string> fetch_manifest(const std::string& url, const CurlLimits& limits) {
  auto fetched = fetch_manifest_text(url, limits);
  if (fetched) return to_utf8_lossy(fetched.value());
  if (fetched.error() == ManifestFetchFailure::TooLong) {
    ota_log("[OTA] Update manifest longer than " + std::to_string(MAX_MANIFEST_BYTES / 1024) +
            " KiB: stopped and ignored");
    return std::string();
  }
  return std::nullopt;
}

}  // namespace

UpdateCheckResult check_for_update(ProgramWidth width) {
  const std::string url = update_manifest_url();
  ota_log("[OTA] Checking for updates from: " + url);
  auto body = fetch_manifest(url, {std::chrono::seconds(6), std::chrono::seconds(12)});
  if (!body) {
    ota_log("[OTA] Primary endpoint unreachable, checking fallback...");
    body = fetch_manifest(local_manifest_url(), {std::chrono::seconds(3), std::chrono::seconds(6)});
    if (!body) return UpdateCheckFailed{std::string(UPDATE_UNREACHABLE_MESSAGE)};
  }

  // A server that answers with something else (an HTML error page arrives with exit code 0)
  // is not a reason to ask the daemon: the server was reached.
  auto manifest = parse_manifest(*body);
  if (!manifest.ok()) return UpdateCheckFailed{std::string(INVALID_MANIFEST_MESSAGE)};

  const std::string current(APP_VERSION);
  if (!is_newer_version(manifest->version, current)) {
    ota_log("[OTA] App is already up to date: " + current);
    return UpdateUpToDate{};
  }
  if (!update_file_for(*manifest, width)) {
    // Offered here it could only fail: the release has no program this console would start.
    ota_log("[OTA] Version " + manifest->version + " has no program for this console (" +
            std::string(program_name_for(width)) + ")");
    return UpdateUpToDate{};
  }
  ota_log("[OTA] Found new version: " + manifest->version + " (current: " + current + ")");
  return UpdateAvailable{std::move(manifest).value()};
}

}  // namespace zanli
