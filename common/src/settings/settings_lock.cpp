#include "settings/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zanli {

std::string settings_lock_path(const std::string& settings_path) {
  return settings_path + ".lock";
}

SettingsFileLock::SettingsFileLock(const std::string& settings_path) {
  if (settings_path.empty()) return;
  fd_ = ::open(settings_lock_path(settings_path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
               0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // A file system without flock: go on unlocked rather than never saving.
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

SettingsFileLock::~SettingsFileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace zanli
