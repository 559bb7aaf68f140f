#include "daemon/local_address.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "net/local_ip.h"

namespace zanli::runner {

LocalAddress::LocalAddress() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl groups{};
  groups.nl_family = AF_NETLINK;
  groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV4_RULE;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
    ::close(fd);
    return;
  }
  netlink_fd_ = fd;
}

LocalAddress::~LocalAddress() {
  if (netlink_fd_ >= 0) ::close(netlink_fd_);
}

// Any announcement counts, and so does a lost one (the queue overflowed: ENOBUFS).
bool LocalAddress::changed() {
  std::array<char, 8192> messages;
  bool any = false;
  while (true) {
    const ssize_t n = ::recv(netlink_fd_, messages.data(), messages.size(), MSG_DONTWAIT);
    if (n > 0 || (n < 0 && errno == ENOBUFS)) {
      any = true;
      continue;
    }
    return any;
  }
}

std::string LocalAddress::get() {
  if (netlink_fd_ < 0) return discover_local_ip();
  std::lock_guard guard(mutex_);
  // Announcements are read before looking up, so one that comes during the lookup is seen
  // next time.
  if (changed() || !known_) {
    address_ = discover_local_ip();
    known_ = true;
  }
  return address_;
}

}  // namespace zanli::runner
