#pragma once

#include <mutex>
#include <string>

namespace zanli::runner {

// The console's LAN address as discover_local_ip finds it, looked up again only after the
// kernel has announced a change of addresses, routes or links (rtnetlink), so that a status
// answer costs no socket of its own and still never shows an outdated address. Without the
// announcements it looks up every time. Safe to call from any thread.
class LocalAddress {
 public:
  LocalAddress();
  ~LocalAddress();
  LocalAddress(const LocalAddress&) = delete;
  LocalAddress& operator=(const LocalAddress&) = delete;

  std::string get();

 private:
  bool changed();  // with the mutex held

  std::mutex mutex_;
  int netlink_fd_ = -1;
  bool known_ = false;
  std::string address_;
};

}  // namespace zanli::runner
