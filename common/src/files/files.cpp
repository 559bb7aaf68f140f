#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace zanli {
namespace {

constexpr char TEMP_SUFFIX[] = ".tmp-";

bool write_all(int fd, std::string_view content) {
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::string parent_dir(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

SmallFile read_small_file(const std::string& path, std::size_t max_bytes, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? SmallFile::Absent : SmallFile::Unusable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return SmallFile::Unusable;
  }
  // Sized by the file (it is read at every change); one byte more tells a file that grew while
  // being read, and it may grow up to one byte past the limit, which then refuses it.
  text.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t length = 0;
  bool failed = false;
  while (true) {
    if (length == text.size()) {
      if (text.size() > max_bytes) break;
      text.resize(max_bytes + 1);
    }
    const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed || length > max_bytes) {
    text.clear();
    return SmallFile::Unusable;
  }
  text.resize(length);
  return SmallFile::Read;
}

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> write_temp_file_beside(const std::string& path, std::string_view content,
                                                  unsigned mode) {
  std::string temp = path + TEMP_SUFFIX + "XXXXXX";
  // Close-on-exec: a program started meanwhile must not inherit a file that may hold the keys.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const bool ok =
      ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, content) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return temp;
}

namespace {

bool write_through_temp_file(const std::string& path, std::string_view content, mode_t mode) {
  const auto temp = write_temp_file_beside(path, content, mode);
  if (!temp) return false;
  if (::rename(temp->c_str(), path.c_str()) != 0) {
    ::unlink(temp->c_str());
    return false;
  }
  // Make the rename itself durable: a power cut right after must not bring back the old name.
  flush_renamed(path);
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, std::string_view content,
                           unsigned new_file_mode) {
  mode_t mode = static_cast<mode_t>(new_file_mode);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  return write_through_temp_file(path, content, mode);
}

bool replace_file_atomically(const std::string& path, std::string_view content, unsigned mode) {
  return write_through_temp_file(path, content, static_cast<mode_t>(mode));
}

bool flush_path(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void flush_renamed(const std::string& path) {
  flush_path(path);
  flush_path(parent_dir(path));
}

void remove_stale_temp_files(const std::string& path, std::chrono::seconds min_age) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = target.filename().string() + TEMP_SUFFIX;
  // mkstemp's six characters follow the prefix; nothing else of ours has this form.
  const auto is_temp_name = [&prefix](const std::string& name) {
    return name.size() == prefix.size() + 6 && name.starts_with(prefix);
  };
  const auto now = fs::file_time_type::clock::now();
  std::error_code error;
  fs::directory_iterator entries(target.has_parent_path() ? target.parent_path() : ".", error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    std::error_code entry_error;
    if (!is_temp_name(entry.path().filename().string()) || !entry.is_regular_file(entry_error)) {
      continue;
    }
    const auto modified = entry.last_write_time(entry_error);
    if (!entry_error && now - modified >= min_age) fs::remove(entry.path(), entry_error);
  }
}

bool write_file(const std::string& path, std::string_view content) {
  // Markers live in shared folders such as /tmp: whatever another user left under the name (a
  // link to someone else's file) is removed, and the file is created anew, never followed.
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write_all(fd, content);
  return ::close(fd) == 0 && ok;
}

}  // namespace zanli
