/*
 * Implements the watcher with one nonblocking inotify descriptor that reports creations, deletions
 * and renames in both directions. Events are read only when a query is made: drain takes every
 * pending record, adds each name to seen_, and appends deleted or moved-away names to gone_, which
 * keeps duplicates and grows across calls.
 */
#include "support/dir_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

namespace zanli::test {

DirWatcher::DirWatcher(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(),
                                     IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE) < 0) {
    throw std::runtime_error("inotify watch failed on " + dir);
  }
}

DirWatcher::~DirWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

void DirWatcher::drain() {
  // Aligned so that each record can be read in place as an inotify_event.
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // A nonblocking read with nothing pending fails, which ends the drain.
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // An event that carries no name is recorded as the empty string.
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      seen_.insert(name);
      if (event->mask & (IN_DELETE | IN_MOVED_FROM)) gone_.push_back(name);
      // Each record is the fixed header followed by len bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

std::vector<std::string> DirWatcher::names_gone() {
  drain();
  return gone_;
}

std::set<std::string> DirWatcher::names_seen() {
  drain();
  return seen_;
}

}  // namespace zanli::test
