// install_update, in order: checks before anything is touched (digest present, one install at a
// time), download, size and digest checks, then the archive or single-program install, then
// permissions, version record and restart marker.
#include "update/update_install.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "config/overrides.h"
#include "config/shared_files.h"
#include "digest/sha256.h"
#include "fetch/capped_fetch.h"
#include "files/files.h"
#include "install/install_lock.h"
#include "install/install_steps.h"
#include "process/run_tool.h"
#include "text/utf8.h"
#include "update/ota_log.h"

namespace zanli {
namespace fs = std::filesystem;
namespace {

constexpr const char* kStagingName = ".zanli-ai-update-staging";

InstallResult fail(std::string_view message) {
  return InstallResult::failure(std::string(message));
}

// Housekeeping steps ignore their failures; these wrappers keep that visible at the call site.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}
bool exists_quietly(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

std::string version_record_json(std::int64_t timestamp) {
  return "{\n  \"id\": \"zanli-ai\",\n  \"installed_via\": \"OTA\",\n  \"timestamp\": " +
         std::to_string(timestamp) + "\n}";
}

std::int64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

// Unpacks the archive into a staging folder first and only then moves its files into place,
// so an archive that fails to unpack leaves the installed app as it was.
InstallResult install_archive(const fs::path& app, const fs::path& archive) {
  const fs::path staging = app / kStagingName;
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  fs::create_directories(staging, ignored);

  auto unzip = run_tool_status("unzip", {"-o", archive.string(), "-d", staging.string()});
  if (!unzip.ok()) {
    fs::remove_all(staging, ignored);
    return fail("Unzip failed: " + unzip.error().text());
  }
  if (!unzip->success()) {
    fs::remove_all(staging, ignored);
    remove_quietly(archive);
    return fail("Archive extraction failed");
  }

  // The user's keys and choices survive an archive that carries its own settings file.
  if (exists_quietly(app / SETTINGS_FILE_NAME)) remove_quietly(staging / SETTINGS_FILE_NAME);

  const bool placed = install_unpacked_tree(staging.string(), app.string());
  fs::remove_all(staging, ignored);
  remove_quietly(archive);
  return placed ? InstallResult::installed() : fail(NOT_WRITTEN_MESSAGE);
}

}  // namespace

std::string resolve_app_dir() {
  const std::string preferred = app_dir();
  if (exists_quietly(preferred)) return preferred;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return preferred;
  const fs::path bin = exe.parent_path();
  if (bin.empty() || bin == bin.root_path()) return preferred;
  const fs::path app = bin.parent_path();
  return app.empty() ? preferred : app.string();
}

InstallResult install_update(const OtaManifest& manifest, ProgramWidth width) {
  // Only what this console starts is installed: a 64-bit program on a 32-bit kernel would
  // never run, and the old program would go on as if updated.
  const std::optional<UpdateFile> file = update_file_for(manifest, width);
  if (!file) return fail(NO_PROGRAM_MESSAGE);
  // Downloaded code is installed only when it is the exact file the manifest names.
  if (!file->sha256 || trim(*file->sha256).empty()) return fail(NO_CHECKSUM_MESSAGE);

  const std::string& url = file->download_url;
  ota_log("[OTA] Starting download from: " + url);
  const fs::path app = resolve_app_dir();
  const fs::path bin = app / "bin";
  const bool is_archive = file->archive;
  std::error_code ignored;
  fs::create_directories(bin, ignored);

  InstallLock lock(app.string());
  if (lock.busy()) return fail(INSTALL_BUSY_MESSAGE);

  remove_install_leftovers(bin.string());
  const fs::path download = is_archive ? app / "zanli-ai-update.zip" : bin / "zanli-ai-update.tmp";
  remove_quietly(download);

  const std::optional<double> stated_size =
      file->size_mb > 0 ? std::optional<double>(file->size_mb) : std::nullopt;
  const std::uint64_t limit = download_limit_bytes(stated_size);
  const auto downloaded = download_capped(url, download.string(), limit,
                                          {std::chrono::seconds(8), std::chrono::seconds(120)});
  if (downloaded.too_large) {
    ota_log("[OTA] Update download larger than " + std::to_string(limit) + " bytes: stopped");
  }
  const RunResult& curl = downloaded.run;
  if (!curl.ok()) return fail("Download curl error: " + curl.error().text());
  if (!curl->success()) return fail("Download failed with code: " + curl->code_text());

  if (!exists_quietly(download)) return fail("Downloaded file not found on disk");
  const auto size = fs::file_size(download, ignored);
  if (ignored || size < MIN_UPDATE_BYTES) {
    remove_quietly(download);
    return fail(CORRUPT_DOWNLOAD_MESSAGE);
  }
  const auto digest = sha256_file_hex(download.string());
  if (!digest || !digest_matches(*file->sha256, *digest)) {
    remove_quietly(download);
    return fail(CORRUPT_DOWNLOAD_MESSAGE);
  }

  // Nothing old is touched before the download is on the card.
  flush_path(download.string());
  install_step("verify");

  if (is_archive) {
    auto unpacked = install_archive(app, download);
    if (!unpacked.ok) return unpacked;
  } else if (!install_program_file(bin.string(), download.string(), file->program_name)) {
    return fail(NOT_WRITTEN_MESSAGE);
  }

  run_tool_status("chmod", {"-R", "755", bin.string(), (app / "launch.sh").string()});
  install_step("chmod");
  write_file_atomically((app / "version.json").string(), version_record_json(unix_seconds_now()),
                        0644);
  install_step("version record");
  write_restart_marker();
  ota_log("[OTA] Update successfully installed! Restart signal written.");
  return InstallResult::installed();
}

}  // namespace zanli
