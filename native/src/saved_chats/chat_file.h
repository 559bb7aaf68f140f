#pragma once

// One saved conversation as a file of JSON lines: a header line, then one line per transcript
// entry, appended as the conversation goes on. Every line is written whole and flushed, so a
// power cut costs at most the line being written; a reader skips a line that does not parse.
//
//   {"version":1,"created":"2026-12-18T14:05:09Z","provider":"gemini","model":"gemini-3.8-flash"}
//   {"role":"user","text":"Hi","time":"2026-12-18T14:05:09Z"}
//   {"role":"assistant","text":"Hello!","time":"2026-12-18T14:05:11Z","end":"complete"}
//   {"role":"assistant","text":"Hel\n\n(stopped)","time":"…","end":"cut","said":3}
//   {"role":"assistant","text":"[!] Request Failed: …","time":"…","end":"notice"}
//   {"unsent":4}      the entry at index 4 got no answer and goes back to no model

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_message.h"
#include "core/result.h"

namespace zanli {

inline constexpr int CHAT_FILE_VERSION = 1;

struct ChatFileHeader {
  std::string created;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
  std::string provider;
  std::string model;
};

// "2026-12-18T14:05:09Z".
std::string utc_time_text(std::time_t when);

// Each line ends with a line feed.
std::string chat_header_line(const ChatFileHeader& header);
std::string chat_entry_line(const ChatMessage& entry, std::time_t when);
std::string chat_unsent_line(std::size_t entry_index);

// Every occurrence of a key (8 bytes or longer) replaced, so a key the user pasted into a prompt
// never reaches the card.
std::string without_keys(std::string text, const std::vector<std::string>& keys);

struct LoadedChat {
  ChatFileHeader header;
  std::vector<ChatMessage> messages;
  std::size_t skipped_lines = 0;  // lines that did not parse (a torn last line, damage)
};

// The file's text as a conversation. A file whose first line is not a header of this version is
// not a conversation (an error saying why); after it, a line that does not parse is skipped.
Result<LoadedChat> parse_chat_file(std::string_view text);

}  // namespace zanli
