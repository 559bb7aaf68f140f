#pragma once

#include <set>
#include <string>
#include <vector>

namespace zanli::test {

// Watches one folder with inotify from its creation on and reports every moment a name left it
// (deleted, or renamed away). Renaming a file over a name does not count: the name never goes.
class DirWatcher {
 public:
  explicit DirWatcher(const std::string& dir);
  ~DirWatcher();
  DirWatcher(const DirWatcher&) = delete;
  DirWatcher& operator=(const DirWatcher&) = delete;

  // The names that disappeared since the watch started (reads the pending events first).
  std::vector<std::string> names_gone();
  // Every name an event was reported for (a sign the watch saw the install at all).
  std::set<std::string> names_seen();

 private:
  void drain();
  int fd_ = -1;
  std::vector<std::string> gone_;
  std::set<std::string> seen_;
};

}  // namespace zanli::test
