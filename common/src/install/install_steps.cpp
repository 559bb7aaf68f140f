#include "install/install_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>

#include "files/files.h"
#include "process/curl_call.h"

namespace zanli {
namespace fs = std::filesystem;
namespace {

constexpr mode_t PROGRAM_MODE = 0755;
// A backup is first linked (or copied) under this name, then renamed over the old backup.
constexpr std::string_view NEW_BACKUP_SUFFIX = ".new";

std::atomic<InstallStepHook> step_hook{nullptr};

bool is_plain_file(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(fs::symlink_status(path, ignored));
}

std::string with_suffix(const fs::path& path, std::string_view suffix) {
  return path.string() + std::string(suffix);
}

// Content that differs from install to install: launch.sh ends a trial only when the marker
// still holds what it read at the program's start, so a newer install keeps its own trial.
std::string trial_stamp() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + " " +
         std::to_string(::getpid()) + "\n";
}

// What keep_backup did with the program at a target name.
enum class Backup { NothingToKeep, Kept, Failed };

// Keeps the current program at target as target.bak. A hard link costs nothing; a card without
// links (FAT) gets a flushed copy. Either way the backup appears by one rename.
Backup keep_backup(const fs::path& target) {
  if (!is_plain_file(target)) return Backup::NothingToKeep;
  const std::string backup = with_suffix(target, BACKUP_SUFFIX);
  const std::string fresh = backup + std::string(NEW_BACKUP_SUFFIX);
  ::unlink(fresh.c_str());
  if (::link(target.c_str(), fresh.c_str()) == 0) {
    if (::rename(fresh.c_str(), backup.c_str()) != 0) {
      ::unlink(fresh.c_str());
      return Backup::Failed;
    }
    flush_renamed(backup);
  } else {
    const auto content = read_file(target.string());
    if (!content || !replace_file_atomically(backup, *content, PROGRAM_MODE)) {
      return Backup::Failed;
    }
  }
  flush_path(target.parent_path().string());
  install_step("backup " + target.filename().string());
  return Backup::Kept;
}

// Names launch.sh starts, and so the ones it can put back after a failed first start.
bool is_tried_program(const fs::path& target) {
  const std::string name = target.filename().string();
  return name == PROGRAM_64 || name == PROGRAM_32;
}

bool start_trial(const fs::path& target) {
  if (!write_file_atomically(with_suffix(target, TRIAL_SUFFIX), trial_stamp(), 0644)) {
    return false;
  }
  install_step("trial " + target.filename().string());
  return true;
}

// One program name an install replaces, with what was done to make that safe.
struct Replacement {
  fs::path target;
  fs::path new_file;
  bool fresh_trial = false;  // a trial this install started (not one already running)
};

// Makes replacing one program safe before anything is renamed: the old program is kept as
// target.bak and, for a program launch.sh starts, a trial is started so a new program that
// fails at start is put back. False when either could not be written (a full or read-only
// card): the old program must then stay, since nothing could bring it back.
bool prepare_replacement(Replacement& replacement) {
  const fs::path& target = replacement.target;
  // During a trial the program in place has not proved it starts yet: the backup stays the last
  // program that did, and the trial starts over for the newer one.
  const bool on_trial = is_tried_program(target) &&
                        is_plain_file(with_suffix(target, TRIAL_SUFFIX)) &&
                        is_plain_file(with_suffix(target, BACKUP_SUFFIX));
  if (on_trial) return start_trial(target);
  const Backup backup = keep_backup(target);
  if (backup == Backup::Failed) return false;
  if (backup == Backup::Kept && is_tried_program(target)) {
    if (!start_trial(target)) return false;
    replacement.fresh_trial = true;
  }
  return true;
}

// Withdraws a trial started for a replacement that is not going ahead: the program in place
// stays, and it is not the one on trial. (A backup already made is a copy of it and harmless.)
void abandon_replacement(const Replacement& replacement) {
  if (!replacement.fresh_trial) return;
  std::error_code ignored;
  fs::remove(with_suffix(replacement.target, TRIAL_SUFFIX), ignored);
  flush_path(replacement.target.parent_path().string());
}

// Puts the new file (flushed, executable, in the same folder) in place by a rename, so the name
// never disappears.
bool commit_replacement(const Replacement& replacement) {
  const fs::path& target = replacement.target;
  std::error_code error;
  fs::rename(replacement.new_file, target, error);
  bool ok = !error;
  if (error) {
    // Not on the same file system after all: copy through a temporary file instead.
    const auto content = read_file(replacement.new_file.string());
    ok = content && replace_file_atomically(target.string(), *content, PROGRAM_MODE);
    std::error_code ignored;
    fs::remove(replacement.new_file, ignored);
  }
  flush_renamed(target.string());
  install_step("replace " + target.filename().string());
  return ok;
}

// Prepares every replacement first and renames only when all of them are safe, so a card that
// fills up midway leaves every old program in place.
bool replace_programs(std::vector<Replacement>& replacements) {
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    if (!prepare_replacement(replacements[i])) {
      for (std::size_t j = 0; j <= i; ++j) abandon_replacement(replacements[j]);
      return false;
    }
  }
  bool ok = true;
  for (const auto& replacement : replacements) ok = commit_replacement(replacement) && ok;
  return ok;
}

// Readies a new program before its name is used: on the card and executable.
void prepare_program(const fs::path& file) {
  ::chmod(file.c_str(), PROGRAM_MODE);
  flush_path(file.string());
}

// Every file and folder under dir, then dir itself.
void flush_tree(const fs::path& dir) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    const auto status = it->symlink_status(ignored);
    if (fs::is_regular_file(status) || fs::is_directory(status)) flush_path(it->path().string());
  }
  flush_path(dir.string());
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
  std::set<fs::path> touched_dirs{app};
  for (const auto& entry : entries) {
    // Lexical: a symbolic link in the archive is moved as a link, never followed.
    const fs::path target = app / entry.lexically_relative(staging);
    std::error_code ignored;
    const auto status = fs::symlink_status(entry, ignored);
    if (fs::is_directory(status)) {
      const auto existing = fs::symlink_status(target, ignored);
      if (fs::exists(existing) && !fs::is_directory(existing)) fs::remove(target, ignored);
      fs::create_directories(target, ignored);
      continue;
    }
    fs::rename(entry, target, error);
    if (error && fs::is_regular_file(status)) {
      fs::copy_file(entry, target, fs::copy_options::overwrite_existing, ignored);
    }
    if (fs::is_regular_file(status)) flush_path(target.string());
    touched_dirs.insert(target.parent_path());
  }
  for (const auto& dir : touched_dirs) flush_path(dir.string());
}

}  // namespace

void set_install_step_hook(InstallStepHook hook) {
  step_hook.store(hook);
}

void install_step(std::string_view step) {
  if (InstallStepHook hook = step_hook.load()) hook(step);
}

RunResult download_update(const std::string& url, const std::string& path,
                          std::vector<std::string> options, const RunOptions& run_options) {
  CurlCall call;
  call.options = std::move(options);
  call.options.emplace_back("-o");
  call.options.push_back(path);
  call.url = url;
  RunResult result = run_curl(call, run_options);
  install_step("download");
  return result;
}

void remove_install_leftovers(const std::string& bin) {
  std::error_code error;
  for (fs::directory_iterator it(bin, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const auto temp_at = name.rfind(".tmp-");
    const bool temp_copy = temp_at != std::string::npos && name.size() == temp_at + 5 + 6;
    const bool new_backup =
        name.ends_with(std::string(BACKUP_SUFFIX) + std::string(NEW_BACKUP_SUFFIX));
    std::error_code ignored;
    if ((temp_copy || new_backup) && is_plain_file(it->path())) fs::remove(it->path(), ignored);
  }
}

bool install_program_file(const std::string& bin, const std::string& download,
                          std::string_view program) {
  const fs::path dir(bin);
  prepare_program(download);
  install_step("flush download");

  // The generic name gets a copy, written beside it first and renamed into place with the rest.
  const fs::path generic = dir / PROGRAM_GENERIC;
  const auto content = read_file(download);
  const auto copy =
      content ? write_temp_file_beside(generic.string(), *content, PROGRAM_MODE) : std::nullopt;
  std::error_code ignored;
  if (!copy) {
    fs::remove(download, ignored);
    return false;
  }
  install_step("copy " + std::string(PROGRAM_GENERIC));

  std::vector<Replacement> replacements{{dir / program, download}, {generic, *copy}};
  if (replace_programs(replacements)) return true;
  for (const auto& replacement : replacements) fs::remove(replacement.new_file, ignored);
  return false;
}

bool install_unpacked_tree(const std::string& staging, const std::string& app) {
  const fs::path staged(staging);
  flush_tree(staged);
  install_step("flush unpacked");

  const fs::path staged_bin = staged / "bin";
  const fs::path bin = fs::path(app) / "bin";
  std::vector<Replacement> replacements;
  std::error_code error;
  for (fs::directory_iterator it(staged_bin, error), end; !error && it != end;
       it.increment(error)) {
    if (is_plain_file(it->path()))
      replacements.push_back({bin / it->path().filename(), it->path()});
  }
  if (!replacements.empty()) fs::create_directories(bin, error);
  for (const auto& replacement : replacements) prepare_program(replacement.new_file);
  // Nothing else of the archive is moved when its programs could not be put in place safely:
  // a new start script or page with the old programs would be a mix of two releases.
  if (!replace_programs(replacements)) return false;

  move_into_place(staged, fs::path(app));
  install_step("move unpacked");
  return true;
}

}  // namespace zanli
