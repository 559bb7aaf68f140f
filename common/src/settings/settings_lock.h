#pragma once

#include <string>

namespace zanli {

// The lock every writer of settings.json holds, in both programs, from reading the file to
// writing it: an exclusive flock on "<settings>.lock" beside it. So the app's read-change-write
// of its own members cannot interleave with the daemon's save of a posted record, and neither
// overwrites a change it has not seen. Blocks until the lock is free; released on destruction
// (or when the process dies). Without a lock file (read-only medium) it holds nothing: the
// write then fails anyway.
class SettingsFileLock {
 public:
  explicit SettingsFileLock(const std::string& settings_path);
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

 private:
  int fd_ = -1;
};

std::string settings_lock_path(const std::string& settings_path);

}  // namespace zanli
