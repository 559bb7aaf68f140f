// install_update, in order: checks before anything is touched (digest present, one install at a
// time), download, size and digest checks, then the archive or single-program install, then
// permissions, version record and restart marker.
#include "update/update_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "config/overrides.h"
#include "digest/sha256.h"
#include "files/files.h"
#include "process/curl_call.h"
#include "process/run_tool.h"
#include "text/utf8.h"
#include "update/ota_log.h"

namespace zanli {
namespace fs = std::filesystem;
namespace {

constexpr const char* kProgram64 = "zanli-ai-native64";
constexpr const char* kProgram = "zanli-ai-native";
constexpr const char* kProgram32 = "zanli-ai-native32";
constexpr const char* kStagingName = ".zanli-ai-update-staging";

InstallResult fail(std::string_view message) {
  return InstallResult::failure(std::string(message));
}

// Housekeeping steps ignore their failures; these wrappers keep that visible at the call site.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}
void copy_quietly(const fs::path& from, const fs::path& to) {
  std::error_code ignored;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ignored);
}
bool exists_quietly(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// Holds an exclusive lock on the app folder for the whole install, so a second install (from
// another job or another process) cannot interleave its file moves with ours.
class InstallLock {
 public:
  explicit InstallLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // A folder that cannot be opened cannot be locked either; the install then fails later on
    // its own steps, so only a lock held by someone else counts as busy.
    busy_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  }
  ~InstallLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  bool busy() const { return busy_; }

 private:
  int fd_;
  bool busy_ = false;
};

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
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

// Moves every entry of the unpacked staging folder to the same place under the app folder,
// replacing what is there. The list is taken first so the folder is not changed while read.
void move_into_place(const fs::path& staging, const fs::path& app) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(it->path());
  }
  for (const auto& entry : entries) {
    // Lexical: a symbolic link in the archive is moved as a link, never followed.
    const fs::path target = app / entry.lexically_relative(staging);
    std::error_code ignored;
    const auto status = fs::symlink_status(entry, ignored);
    if (fs::is_directory(status)) {
      if (exists_quietly(target) && !fs::is_directory(fs::symlink_status(target, ignored))) {
        remove_quietly(target);
      }
      fs::create_directories(target, ignored);
      continue;
    }
    fs::rename(entry, target, error);
    if (error && fs::is_regular_file(status)) copy_quietly(entry, target);
  }
}

// Unpacks the archive into a staging folder first and only then moves its files into place,
// so an archive that fails to unpack leaves the installed app as it was.
InstallResult install_archive(const fs::path& app, const fs::path& bin, const fs::path& archive) {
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

  // Old programs go only when the archive brings programs of its own; an archive without
  // any must not leave the console without a working app.
  const fs::path staged_bin = staging / "bin";
  const bool brings_programs = exists_quietly(staged_bin / kProgram64) ||
                               exists_quietly(staged_bin / kProgram) ||
                               exists_quietly(staged_bin / kProgram32);
  if (brings_programs) {
    for (const char* name : {kProgram64, kProgram, kProgram32}) remove_quietly(bin / name);
  }
  // The user's keys and choices survive an archive that carries its own settings file.
  if (exists_quietly(app / "settings.json")) remove_quietly(staging / "settings.json");

  move_into_place(staging, app);
  fs::remove_all(staging, ignored);
  remove_quietly(archive);
  return InstallResult::installed();
}

void install_program(const fs::path& bin, const fs::path& download) {
  run_tool_status("chmod", {"+x", download.string()});
  const fs::path program64 = bin / kProgram64;
  const fs::path program = bin / kProgram;
  if (exists_quietly(program64)) copy_quietly(program64, bin / (std::string(kProgram64) + ".bak"));
  remove_quietly(program64);
  remove_quietly(program);
  std::error_code error;
  fs::rename(download, program64, error);
  if (error) {
    copy_quietly(download, program64);
    remove_quietly(download);
  }
  remove_quietly(program);
  copy_quietly(program64, program);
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

std::string restart_marker_path() {
  return tmp_path("zanli-ai-restart");
}

void write_restart_marker() {
  write_file(restart_marker_path(), "1");
}

InstallResult install_update(const OtaManifest& manifest) {
  // Downloaded code is installed only when it is the exact file the manifest names.
  if (!manifest.sha256 || trim(*manifest.sha256).empty()) return fail(NO_CHECKSUM_MESSAGE);

  const std::string& url = manifest.download_url;
  ota_log("[OTA] Starting download from: " + url);
  const fs::path app = resolve_app_dir();
  const fs::path bin = app / "bin";
  const bool is_archive = ends_with(url, ".zip");
  std::error_code ignored;
  fs::create_directories(bin, ignored);

  InstallLock lock(app.string());
  if (lock.busy()) return fail(INSTALL_BUSY_MESSAGE);

  const fs::path download = is_archive ? app / "zanli-ai-update.zip" : bin / "zanli-ai-update.tmp";
  remove_quietly(download);

  // The URL goes to curl through its config, not the argument vector, so a manifest URL that
  // starts with "-" cannot become a curl option.
  CurlCall call;
  call.options = {"-4",         "-s",  "-L", "--connect-timeout", "8",
                  "--max-time", "120", "-o", download.string()};
  call.url = url;
  auto curl = run_curl(call);
  if (!curl.ok()) return fail("Download curl error: " + curl.error().text());
  if (!curl->success()) return fail("Download failed with code: " + curl->code_text());

  if (!exists_quietly(download)) return fail("Downloaded file not found on disk");
  const auto size = fs::file_size(download, ignored);
  if (ignored || size < MIN_UPDATE_BYTES) {
    remove_quietly(download);
    return fail(CORRUPT_DOWNLOAD_MESSAGE);
  }
  const auto digest = sha256_file_hex(download.string());
  if (!digest || !digest_matches(*manifest.sha256, *digest)) {
    remove_quietly(download);
    return fail(CORRUPT_DOWNLOAD_MESSAGE);
  }

  if (is_archive) {
    auto unpacked = install_archive(app, bin, download);
    if (!unpacked.ok) return unpacked;
  } else {
    install_program(bin, download);
  }

  run_tool_status("chmod", {"-R", "755", bin.string(), (app / "launch.sh").string()});
  write_file_atomically((app / "version.json").string(), version_record_json(unix_seconds_now()),
                        0644);
  write_restart_marker();
  ota_log("[OTA] Update successfully installed! Restart signal written.");
  return InstallResult::installed();
}

}  // namespace zanli
