#pragma once

#include <string>
#include <string_view>

namespace zanli {

inline constexpr std::string_view INSTALL_BUSY_MESSAGE = "An update is already being installed";

// An exclusive lock on the app folder, held for a whole install by the app and by the daemon
// alike, so two installs (from two jobs or from both programs) cannot interleave their file
// moves. Never waits: a lock held by someone else makes busy() true. Released on destruction.
class InstallLock {
 public:
  explicit InstallLock(const std::string& app_dir);
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

}  // namespace zanli
