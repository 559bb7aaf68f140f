#include "install/install_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zanli {

InstallLock::InstallLock(const std::string& app_dir)
    : fd_(::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  // A folder that cannot be opened cannot be locked either; the install then fails later on its
  // own steps, so only a lock held by someone else counts as busy.
  busy_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

InstallLock::~InstallLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace zanli
