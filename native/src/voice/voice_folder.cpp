#include "voice/voice_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "config/overrides.h"

namespace zanli {
namespace {

// "zanli-voice-<pid>-XXXXXX": the pid tells whether the app that made it still runs.
constexpr std::string_view FOLDER_PREFIX = "zanli-voice-";

bool is_private_folder(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The files of one of our folders and then the folder, opened without following any link.
void remove_folder(int parent_fd, const char* name) {
  const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
    ::close(fd);
    return;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
  ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

bool process_has_ended(std::string_view name) {
  name.remove_prefix(FOLDER_PREFIX.size());
  const std::string digits(name.substr(0, name.find('-')));
  char* end = nullptr;
  const long pid = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A crashed or killed app leaves its folder behind; the temporary folder is in memory.
void remove_folders_of_ended_processes(const std::string& tmp_dir) {
  const int tmp_fd = ::open(tmp_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tmp_fd < 0) return;
  const int list_fd = ::dup(tmp_fd);
  DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (dir == nullptr) {
    if (list_fd >= 0) ::close(list_fd);
    ::close(tmp_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(FOLDER_PREFIX) && process_has_ended(name)) {
      remove_folder(tmp_fd, entry->d_name);
    }
  }
  ::closedir(dir);
  ::close(tmp_fd);
}

std::mutex folder_mutex;
// Never destroyed: a speech job may still ask for it while the app runs its exit handlers.
std::string& made_folder() {
  static auto* folder = new std::string;
  return *folder;
}

}  // namespace

std::optional<std::string> voice_folder() {
  const std::lock_guard guard(folder_mutex);
  std::string& folder = made_folder();
  const std::string tmp_dir = overrides().tmp_dir;
  if (!folder.empty() && folder.starts_with(tmp_dir + "/") && is_private_folder(folder)) {
    return folder;
  }
  remove_folders_of_ended_processes(tmp_dir);
  std::string pattern =
      tmp_path(std::string(FOLDER_PREFIX) + std::to_string(::getpid()) + "-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) {
    folder.clear();
    return std::nullopt;
  }
  folder = pattern;
  return folder;
}

std::string voice_file(std::string_view name) {
  const auto folder = voice_folder();
  return folder ? *folder + "/" + std::string(name) : std::string();
}

}  // namespace zanli
