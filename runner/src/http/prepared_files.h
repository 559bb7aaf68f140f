#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "http/http_server.h"

namespace zanli::runner {

// The answers for the web directory's files, read and serialised once. Each stays in use while
// its path still names the same file and the kernel reports no change to that file (inotify):
// a file rewritten in place, replaced, renamed, deleted or made unreadable is read afresh, so
// an answer is never older than the file. For the connection thread only.
class PreparedFiles {
 public:
  explicit PreparedFiles(std::string www_dir);
  ~PreparedFiles();
  PreparedFiles(const PreparedFiles&) = delete;
  PreparedFiles& operator=(const PreparedFiles&) = delete;

  // The answer to a request path that names a regular file of the web directory directly
  // ("/" names index.html); null when the path must be served the ordinary way (a name that is
  // missing or not a regular file, a large file, or no change notification).
  SharedAnswer find(std::string_view path);

  // Beyond these, files are served the ordinary way, read for each request.
  static constexpr std::size_t MAX_FILE_BYTES = 256 * 1024;
  static constexpr std::size_t MAX_TOTAL_BYTES = 1024 * 1024;
  static constexpr std::size_t MAX_FILES = 128;

 private:
  struct Entry {
    dev_t device = 0;
    ino_t inode = 0;
    SharedAnswer answer;
  };

  void forget_changed();
  SharedAnswer read_and_prepare(const std::string& relative, const std::string& full);

  std::string www_dir_;
  int notify_fd_ = -1;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t total_bytes_ = 0;
};

}  // namespace zanli::runner
