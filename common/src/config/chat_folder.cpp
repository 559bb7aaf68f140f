/*
 * Finds, lists and removes the saved-conversation files in the chats folder under the app folder.
 * A name counts as a conversation only when it has a fixed digits-and-dash shape followed by the
 * suffix. list_chat_files keeps only regular files with such names, and delete_all_chat_files
 * removes names from that list, so other files, directories and symbolic links in the folder are
 * left alone.
 */
#include "config/chat_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "config/overrides.h"

namespace zanli {

std::string chats_folder_path() {
  return app_dir() + "/" + std::string(CHATS_FOLDER_NAME);
}

bool is_chat_file_name(std::string_view name) {
  // Each 'd' stands for one ASCII digit and every other character must match exactly:
  // "12345678-123456.jsonl" passes, "1234567-8123456.jsonl" fails at the dash.
  constexpr std::string_view shape = "dddddddd-dddddd";
  // The length test comes first, so every name[i] read in the loop is in bounds.
  if (name.size() != shape.size() + CHAT_FILE_SUFFIX.size() || !name.ends_with(CHAT_FILE_SUFFIX)) {
    return false;
  }
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (shape[i] == 'd' ? !digit : name[i] != shape[i]) return false;
  }
  return true;
}

std::optional<std::vector<ChatFileEntry>> list_chat_files(const std::string& folder) {
  std::vector<ChatFileEntry> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // A folder that was never made counts as an empty list rather than a read failure.
    if (errno == ENOENT) return files;
    return std::nullopt;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!is_chat_file_name(name)) continue;
    // AT_SYMLINK_NOFOLLOW looks at a link itself, so links are skipped with the non-regular files.
    // An entry that cannot be examined, such as one removed since readdir, is skipped too.
    struct stat info {};
    if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    files.push_back(
        {name, static_cast<std::uint64_t>(info.st_size),
         static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
  }
  ::closedir(dir);
  // readdir gives no order; the names all have the same length, so comparing them as text puts the
  // oldest first.
  std::sort(files.begin(), files.end(),
            [](const ChatFileEntry& a, const ChatFileEntry& b) { return a.name < b.name; });
  return files;
}

bool delete_all_chat_files(const std::string& folder) {
  const auto files = list_chat_files(folder);
  if (!files) return false;
  bool all = true;
  for (const ChatFileEntry& file : *files) {
    const std::string path = folder + "/" + file.name;
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) all = false;
  }
  // The removals reach the card before the phone is told they are done.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open or sync the folder does not change the result.
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
  return all;
}

}  // namespace zanli
