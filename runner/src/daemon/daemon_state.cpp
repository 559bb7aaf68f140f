#include "daemon/daemon_state.h"

#include <sys/stat.h>

#include "files/files.h"
#include "settings/settings_lock.h"

namespace zanli::runner {

SettingsFileStamp stamp_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  SettingsFileStamp stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return stamp;
}

void adopt_settings_file_changes(DaemonState& state) {
  const SettingsFileStamp now = stamp_of(state.settings_path);
  if (now == state.file_stamp) return;
  if (!now.exists) {
    // A missing file changes nothing in memory; the next save writes it again.
    state.file_stamp = now;
    return;
  }
  const auto text = read_settings_file(state.settings_path);
  if (!text) return;
  auto parsed = parse_settings(*text, SettingsFlavor::Daemon);
  // A half-written or broken file is read again at the next request.
  if (!parsed) return;
  state.settings = std::move(parsed.value());
  state.file_stamp = now;
}

bool store_settings(DaemonState& state, const AiSettings& settings) {
  // The posted record replaces the file whole; the lock only keeps the write from landing in
  // the middle of the app's read-change-write.
  const SettingsFileLock file_lock(state.settings_path);
  // Memory follows the file: a record that is not on the card would be shown as saved, never
  // reach the app and be gone after a restart.
  if (!save_settings(state.settings_path, settings, SettingsFlavor::Daemon)) return false;
  state.settings = settings;
  state.file_stamp = stamp_of(state.settings_path);
  return true;
}

}  // namespace zanli::runner
