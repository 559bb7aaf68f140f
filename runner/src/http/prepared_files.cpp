#include "http/prepared_files.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "http/static_files.h"

namespace zanli::runner {
namespace {

// Every way a file's bytes, name or permissions can change.
constexpr std::uint32_t FILE_CHANGES =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

PreparedFiles::PreparedFiles(std::string www_dir)
    : www_dir_(std::move(www_dir)), notify_fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

PreparedFiles::~PreparedFiles() {
  if (notify_fd_ >= 0) ::close(notify_fd_);
}

// Any event at all drops every answer: changes are rare, and reading the few files again is
// cheap. A queue overflow is an event too.
void PreparedFiles::forget_changed() {
  alignas(inotify_event) std::array<char, 4096> events;
  bool changed = false;
  while (::read(notify_fd_, events.data(), events.size()) > 0) changed = true;
  if (!changed) return;
  entries_.clear();
  total_bytes_ = 0;
}

SharedAnswer PreparedFiles::find(std::string_view path) {
  if (notify_fd_ < 0) return nullptr;
  const auto relative = static_file_name(path);
  if (!relative) return nullptr;
  forget_changed();
  const std::string full = www_dir_ + "/" + std::string(*relative);
  // The path may name another file now (a replaced file or folder, a changed link).
  struct stat info {};
  if (::stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const auto found = entries_.find(full);
  if (found != entries_.end()) {
    if (found->second.device == info.st_dev && found->second.inode == info.st_ino) {
      return found->second.answer;
    }
    total_bytes_ -=
        found->second.answer->keep_alive_bytes.size() + found->second.answer->response.body.size();
    entries_.erase(found);
  }
  return read_and_prepare(std::string(*relative), full);
}

SharedAnswer PreparedFiles::read_and_prepare(const std::string& relative, const std::string& full) {
  // Non-blocking so that a FIFO put in place meanwhile cannot stall the connection thread.
  const Descriptor file(::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return nullptr;
  struct stat info {};
  if (entries_.size() >= MAX_FILES || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size < 0 || static_cast<std::size_t>(info.st_size) > MAX_FILE_BYTES ||
      total_bytes_ + 2 * static_cast<std::size_t>(info.st_size) > MAX_TOTAL_BYTES) {
    return nullptr;
  }
  // Watched through the open descriptor, so the watch is on the very file that is read, and
  // before the read, so that a change while reading is seen at the next request.
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  if (::inotify_add_watch(notify_fd_, self.c_str(), FILE_CHANGES) < 0) {
    return nullptr;
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) return nullptr;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  SharedAnswer answer =
      prepare_answer(make_response(200, mime_type_for(relative), std::move(bytes)));
  total_bytes_ += answer->keep_alive_bytes.size() + answer->response.body.size();
  entries_[full] = Entry{info.st_dev, info.st_ino, answer};
  return answer;
}

}  // namespace zanli::runner
