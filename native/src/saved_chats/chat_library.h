#pragma once

// The folder of saved conversations as a whole: reading one back, the list the Chats screen
// shows, the name of the next file and which files go when the folder is over its limits.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "config/chat_folder.h"
#include "saved_chats/chat_file.h"

namespace zanli {

// The oldest conversations go first once the folder holds more than this many or this much.
inline constexpr std::size_t MAX_SAVED_CHATS = 100;
inline constexpr std::uint64_t MAX_SAVED_CHAT_BYTES = 16 * 1024 * 1024;

// One row of the Chats screen.
struct ChatSummary {
  std::string name;   // file name in the folder
  std::string title;  // the first prompt, shortened
  std::string date;   // "2026-12-18 14:05", from the name
  std::size_t entries = 0;

  bool operator==(const ChatSummary&) const = default;
};

inline constexpr std::size_t CHAT_TITLE_CHARACTERS = 40;
inline constexpr std::string_view UNTITLED_CHAT = "(no prompt)";
// The first prompt on one line, cut to CHAT_TITLE_CHARACTERS with "..." when longer.
std::string chat_title(const std::vector<ChatMessage>& messages);
std::string chat_date_text(std::string_view file_name);
ChatSummary summarize_chat(std::string name, const LoadedChat& chat);

// The name of a conversation created at `now` (local time): never before `newest`, the newest
// existing name, so the order of names stays the order of creation when the console's clock
// was set back.
std::string new_chat_file_name(std::time_t now, const std::optional<std::string>& newest);

// Which files to remove, oldest first, so that at most max_files and max_bytes remain; `keep`
// (the conversation being written) is never one of them.
std::vector<std::string> chats_over_limits(const std::vector<ChatFileEntry>& oldest_first,
                                           const std::string& keep,
                                           std::size_t max_files = MAX_SAVED_CHATS,
                                           std::uint64_t max_bytes = MAX_SAVED_CHAT_BYTES);

// Reads a conversation back. A file that cannot be read or is not a conversation is skipped
// with one line on the output (once per file and run).
std::optional<LoadedChat> read_chat_file(const std::string& folder, const std::string& name);

}  // namespace zanli
