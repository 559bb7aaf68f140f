/*
 * Works on the saved-chat folder as a whole: titles and dates for the Chats screen rows, the next
 * file name, and which files to remove. File names sort as creation times, "YYYYMMDD-HHMMSS" plus
 * the suffix. new_chat_file_name keeps that order even when the clock goes back, chat_date_text
 * reads it back for display, and chats_over_limits depends on the list arriving oldest first.
 * read_chat_file ties the file reader to parse_chat_file and reports each bad file once.
 */
#include "saved_chats/chat_library.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "files/files.h"
#include "text/utf8.h"

namespace zanli {

// Uses the first user entry that yields any non-space text. Characters are counted as code points,
// and each collapsed space counts as one.
std::string chat_title(const std::vector<ChatMessage>& messages) {
  for (const ChatMessage& entry : messages) {
    if (entry.role != "user") continue;
    std::string title;
    std::size_t characters = 0;
    bool space = false;
    for (const char32_t c : decode_utf8(trim(entry.content))) {
      // Line breaks and runs of white space become one space: the title is one line.
      if (c == U' ' || c == U'\n' || c == U'\t' || c == U'\r') {
        space = true;
        continue;
      }
      if (space) {
        title += ' ';
        ++characters;
        space = false;
      }
      // Checked only when another character arrives, so a prompt of exactly 40 characters keeps no
      // dots. A 41-character prompt gives 40 characters and "...", with any trailing space dropped
      // first.
      if (characters >= CHAT_TITLE_CHARACTERS) {
        while (!title.empty() && title.back() == ' ') title.pop_back();
        return title + "...";
      }
      append_utf8(title, c);
      ++characters;
    }
    if (!title.empty()) return title;
  }
  return std::string(UNTITLED_CHAT);
}

// "YYYYMMDD-HHMMSS..." becomes "YYYY-MM-DD HH:MM"; position 8, the dash, and the seconds are
// skipped. A name that fails is_chat_file_name gives an empty date.
std::string chat_date_text(std::string_view n) {
  if (!is_chat_file_name(n)) return {};
  std::string date;
  date.append(n.substr(0, 4)).append("-").append(n.substr(4, 2)).append("-");
  date.append(n.substr(6, 2)).append(" ").append(n.substr(9, 2)).append(":");
  date.append(n.substr(11, 2));
  return date;
}

ChatSummary summarize_chat(std::string name, const LoadedChat& chat) {
  // The date is taken before `name` is moved into the summary.
  std::string date = chat_date_text(name);
  return {std::move(name), chat_title(chat.messages), std::move(date), chat.messages.size()};
}

std::string new_chat_file_name(std::time_t now, const std::optional<std::string>& newest) {
  const auto name_at = [](std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return std::string(text) + std::string(CHAT_FILE_SUFFIX);
  };
  std::string name = name_at(now);
  // When no newest name exists or the clock name is later, the name is taken from the current time
  // as it is.
  if (!newest || name > *newest) return name;
  // Names compare as times: step past the newest one.
  std::tm parts{};
  std::sscanf(newest->c_str(), "%4d%2d%2d-%2d%2d%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
              &parts.tm_hour, &parts.tm_min, &parts.tm_sec);
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // -1 lets mktime decide whether daylight saving applied at that local time.
  parts.tm_isdst = -1;
  std::time_t after = std::mktime(&parts) + 1;
  // Steps a second at a time until the formatted local time sorts after the newest name. This
  // covers hours that repeat when daylight saving ends.
  for (name = name_at(after); name <= *newest; name = name_at(++after)) {
  }
  return name;
}

std::vector<std::string> chats_over_limits(const std::vector<ChatFileEntry>& oldest_first,
                                           const std::string& keep, std::size_t max_files,
                                           std::uint64_t max_bytes) {
  // Counts start at the whole folder and drop with each file chosen. For example, with 3 files and
  // max_files 2, only the oldest file that is not `keep` is chosen.
  std::size_t files = oldest_first.size();
  std::uint64_t bytes = 0;
  for (const ChatFileEntry& file : oldest_first) bytes += file.bytes;
  std::vector<std::string> remove;
  for (const ChatFileEntry& file : oldest_first) {
    if (files <= max_files && bytes <= max_bytes) break;
    if (file.name == keep) continue;
    remove.push_back(file.name);
    --files;
    bytes -= file.bytes;
  }
  return remove;
}

std::optional<LoadedChat> read_chat_file(const std::string& folder, const std::string& name) {
  std::string text;
  // Reading is capped at MAX_SAVED_CHAT_BYTES.
  const SmallFile read = read_small_file(folder + "/" + name, MAX_SAVED_CHAT_BYTES, text);
  std::string problem;
  if (read == SmallFile::Read) {
    Result<LoadedChat> chat = parse_chat_file(text);
    if (chat) return std::move(chat.value());
    problem = chat.error();
  } else {
    problem = read == SmallFile::Absent ? "it is gone" : "it cannot be read";
  }
  // One line per file and run, whether the start-up restore or the Chats screen's list met it.
  static std::mutex reported_mutex;
  // Shared by every call for the life of the process, so a mutex guards it. The key includes the
  // folder, so the same name in two folders is reported twice.
  static std::set<std::string> reported;
  const std::lock_guard lock(reported_mutex);
  if (reported.insert(folder + "/" + name).second) {
    std::printf("[Chats] Skipped the saved chat %s: %s\n", name.c_str(), problem.c_str());
    std::fflush(stdout);
  }
  return std::nullopt;
}

}  // namespace zanli
