/*
 * Serves the update check and update apply. Check fetches the update manifest and reports whether
 * there is a release with a program for this console's width. Apply fetches the manifest again,
 * downloads that program from its fixed address into a ".tmp" file in the app's bin directory, and
 * compares its SHA-256 with the manifest's digest before installing it. Every outcome, failures
 * included, is answered with status 200 and a JSON body that carries "error" or "success". Apply
 * holds the install lock it shares with the app for the whole download and install, and writes a
 * restart marker when it succeeds.
 */
#include "api/ota_api.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "config/overrides.h"
#include "config/shared_files.h"
#include "core/version.h"
#include "digest/sha256.h"
#include "fetch/capped_fetch.h"
#include "files/files.h"
#include "install/console_program.h"
#include "install/install_lock.h"
#include "install/install_steps.h"
#include "log/diagnostics.h"
#include "manifest/version_rule.h"
#include "process/curl_call.h"
#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli::runner {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view UNREACHABLE_BODY = "{\"error\":\"Update server unreachable\"}";
constexpr std::string_view INVALID_MANIFEST_BODY = "{\"error\":\"Invalid manifest format\"}";
constexpr std::string_view DOWNLOAD_FAILED_BODY =
    "{\"error\":\"Failed to download update binary\"}";
constexpr std::string_view UNVERIFIED_BODY = "{\"error\":\"Update could not be verified\"}";
constexpr std::string_view NOT_WRITTEN_BODY =
    "{\"error\":\"Card full or read-only; update not installed\"}";
constexpr std::string_view NO_PROGRAM_BODY =
    "{\"error\":\"Update has no program for this console\"}";
constexpr std::string_view INSTALL_BUSY_BODY =
    "{\"error\":\"An update is already being installed\"}";
constexpr std::string_view APPLIED_BODY =
    "{\"success\":true,\"message\":\"OTA update applied successfully! Restarting app...\"}";

std::string bin_path(std::string_view name) {
  return app_dir() + "/bin/" + std::string(name);
}

// Either the manifest or the error answer.
Result<LenientManifest, HttpResponse> fetch_manifest() {
  const auto fetched = fetch_manifest_text(update_manifest_url(),
                                           {std::chrono::seconds(5), std::chrono::seconds(10)});
  // A manifest that is too long is answered as invalid; every other fetch failure is answered as
  // the server being unreachable.
  if (!fetched && fetched.error() == ManifestFetchFailure::TooLong) {
    print_diagnostic("[OTA]", "Update manifest longer than " +
                                  std::to_string(MAX_MANIFEST_BYTES / 1024) +
                                  " KiB: stopped and ignored");
    return Result<LenientManifest, HttpResponse>::failure(
        json_response(200, std::string(INVALID_MANIFEST_BODY)));
  }
  if (!fetched) {
    return Result<LenientManifest, HttpResponse>::failure(
        json_response(200, std::string(UNREACHABLE_BODY)));
  }
  auto manifest = read_manifest_leniently(fetched.value());
  if (!manifest) {
    return Result<LenientManifest, HttpResponse>::failure(
        json_response(200, std::string(INVALID_MANIFEST_BODY)));
  }
  return std::move(*manifest);
}

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

std::uint64_t download_limit_bytes(const LenientManifest& manifest) {
  return zanli::download_limit_bytes(manifest.size_mb);
}

// to_chars writes the shortest text that reads back exactly. 12 becomes "12" and gets ".0"
// appended, while "1e+20" already holds 'e' and is kept. Infinities and NaN cannot be written in
// JSON, so they become null.
std::string format_float64(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "null";
  std::string text(buffer, end);
  if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan") return "null";
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string format_check_answer(const LenientManifest& read, ProgramWidth width) {
  const OtaManifest& manifest = read.manifest;
  // A release with nothing this console would start is not offered here; the console's own
  // program, when the manifest names one, is the download it would get.
  const std::optional<UpdateFile> file = update_file_for(manifest, width);
  // When the manifest names a program for this width, that program's URL is reported, along with
  // its size if the size is positive. Otherwise the manifest's top-level URL and size are
  // reported, with a size of 1 when none is given.
  const bool own_program = manifest.programs.contains(std::string(width_key(width)));
  double size_mb = read.size_mb.value_or(1.0);
  if (own_program && file->size_mb > 0) size_mb = file->size_mb;
  std::string answer = "{\"available\":";
  // The release is reported as available only when is_other_version accepts the manifest's version
  // and there is a file for this width.
  answer += is_other_version(manifest.version) && file ? "true" : "false";
  answer += ",\"changelog\":" + json_quote(manifest.changelog);
  answer += ",\"current_version\":" + json_quote(APP_VERSION);
  answer +=
      ",\"download_url\":" + json_quote(own_program ? file->download_url : manifest.download_url);
  answer += ",\"latest_version\":" + json_quote(manifest.version);
  answer += ",\"size_mb\":" + format_float64(size_mb);
  answer += "}";
  return answer;
}

HttpResponse answer_ota_check(ProgramWidth width) {
  auto manifest = fetch_manifest();
  if (!manifest) return manifest.error();
  return json_response(200, format_check_answer(manifest.value(), width));
}

HttpResponse answer_ota_apply(ProgramWidth width) {
  auto manifest = fetch_manifest();
  if (!manifest) return manifest.error();

  // The program launch.sh starts on this console, from its fixed address on the update server.
  const std::optional<UpdateFile> file = update_file_for(manifest->manifest, width);
  const std::string_view program = program_name_for(width);
  const std::string program_url = update_program_url(program);
  const std::string download = bin_path(std::string(program) + ".tmp");
  if (!file) {
    // Any existing temporary download is removed before refusing, so no file is left for a later
    // install.
    remove_quietly(download);
    return json_response(200, std::string(NO_PROGRAM_BODY));
  }

  // Only a download the manifest vouches for is installed: without a digest for exactly this
  // address there is nothing to check it against, so nothing is downloaded at all.
  const std::string expected = trim_copy(file->sha256.value_or(""));
  if (file->download_url != program_url || expected.empty()) {
    remove_quietly(download);
    return json_response(200, std::string(UNVERIFIED_BODY));
  }

  // The same install lock as the app's: an install of the app in progress is not interleaved.
  const InstallLock lock(app_dir());
  // A busy lock is answered before any file is touched; leftovers of earlier installs are removed
  // only once the lock is held.
  if (lock.busy()) return json_response(200, std::string(INSTALL_BUSY_BODY));
  remove_install_leftovers(bin_path(""));

  // The size that caps the download is chosen the same way as in the check answer. When no program
  // is named for this width, the manifest's top-level size is used. When a program is named, its
  // own size is used if positive, and otherwise no size, which gives the default limit.
  std::optional<double> stated_size = manifest->size_mb;
  if (manifest->manifest.programs.contains(std::string(width_key(width)))) {
    stated_size = file->size_mb > 0 ? std::optional<double>(file->size_mb) : std::nullopt;
  }
  const std::uint64_t limit = zanli::download_limit_bytes(stated_size);
  const auto downloaded = download_capped(program_url, download, limit,
                                          {std::chrono::seconds(8), std::chrono::seconds(90)});
  // too_large only adds a diagnostic; the failure answer itself comes from ok() below.
  if (downloaded.too_large) {
    print_diagnostic("[OTA]",
                     "Update download larger than " + std::to_string(limit) + " bytes: stopped");
  }
  if (!downloaded.ok()) return json_response(200, std::string(DOWNLOAD_FAILED_BODY));

  const auto actual = sha256_file_hex(download);
  // A digest that cannot be computed counts as a mismatch. The unverified file is deleted so it is
  // not left for install.
  if (!actual || !digest_matches(expected, *actual)) {
    remove_quietly(download);
    return json_response(200, std::string(UNVERIFIED_BODY));
  }

  install_step("verify");

  if (!install_program_file(bin_path(""), download, program)) {
    print_diagnostic("[OTA]", "Update could not be written to the card; the installed app stays");
    return json_response(200, std::string(NOT_WRITTEN_BODY));
  }
  // The marker is written only after the program file was installed.
  write_restart_marker();
  return json_response(200, std::string(APPLIED_BODY));
}

}  // namespace zanli::runner
