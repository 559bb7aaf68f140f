#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder of saved conversations in the app folder: the app writes one file per
// conversation, and the daemon empties the folder when the phone asks it to.
namespace zanli {

inline constexpr std::string_view CHATS_FOLDER_NAME = "chats";
inline constexpr std::string_view CHAT_FILE_SUFFIX = ".jsonl";

// app_dir() + "/chats".
std::string chats_folder_path();

// "YYYYMMDD-HHMMSS.jsonl", the creation time; nothing else in the folder is a conversation.
bool is_chat_file_name(std::string_view name);

struct ChatFileEntry {
  std::string name;
  std::uint64_t bytes = 0;
  std::int64_t modified_ns = 0;
};

// The folder's conversation files, oldest first (their names are creation times). Nothing when
// the folder cannot be read (a missing folder is an empty list).
std::optional<std::vector<ChatFileEntry>> list_chat_files(const std::string& folder);

// Removes every conversation file in the folder; false when one could not be removed or the
// folder could not be read. Other files are left alone.
bool delete_all_chat_files(const std::string& folder);

}  // namespace zanli
