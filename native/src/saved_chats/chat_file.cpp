/*
 * Converts transcript entries into the lines of a saved-chat file and reads a saved file back into
 * a LoadedChat. The writers build each line by hand with json_quote, and end_of picks the "end"
 * tag from role and said_bytes. parse_chat_file splits the text at line feeds and requires a
 * header of this version first. Each later line goes through parse_line: an "unsent" marker resets
 * an entry already read, and anything else becomes a message through entry_of. A line that fails a
 * check adds to skipped_lines and does not stop the load.
 */
#include "saved_chats/chat_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "text/json_text.h"
#include "text/utf8.h"

namespace zanli {

namespace {

using nlohmann::json;

// Deeper than any line this file format holds.
constexpr int MAX_LINE_DEPTH = 4;

// npos means the whole text was said, so a user entry gets no tag and an assistant entry gets
// "complete". Zero means "unsent" for a user and "notice" for any other role. Any other count is
// "cut", and entry_of reads these tags back the same way.
std::string_view end_of(const ChatMessage& entry) {
  if (entry.said_bytes == std::string::npos) return entry.role == "user" ? "" : "complete";
  if (entry.said_bytes == 0) return entry.role == "user" ? "unsent" : "notice";
  return "cut";
}

// UTF-8 and nesting depth are checked on the raw bytes before the parser runs, so a deeply nested
// or malformed line is refused without being parsed.
std::optional<json> parse_line(std::string_view line) {
  if (!is_valid_utf8(line) || !json_nesting_at_most(line, MAX_LINE_DEPTH)) return std::nullopt;
  // With exceptions turned off, a parse error gives a discarded value instead of throwing, and the
  // next line tests for it.
  json value = json::parse(line.begin(), line.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// Gives an empty string when the key is missing or not a string, so a header with odd fields still
// loads.
std::string string_member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<ChatMessage> entry_of(const json& line) {
  const auto role = line.find("role");
  const auto text = line.find("text");
  if (role == line.end() || !role->is_string() || text == line.end() || !text->is_string()) {
    return std::nullopt;
  }
  ChatMessage entry{role->get<std::string>(), text->get<std::string>()};
  const std::string end = string_member(line, "end");
  // Any other end, whether "complete", missing or unknown, leaves said_bytes as the entry was
  // constructed.
  if (end == "notice" || end == "unsent") {
    entry.said_bytes = 0;
  } else if (end == "cut") {
    const auto said = line.find("said");
    if (said == line.end() || !said->is_number_unsigned()) return std::nullopt;
    // The count is clamped to the text, so "said":10 on the text "Hel" gives 3.
    entry.said_bytes = std::min<std::size_t>(said->get<std::size_t>(), entry.content.size());
  }
  return entry;
}

}  // namespace

// The formatted text is 20 characters, well inside the 32-byte buffer.
std::string utc_time_text(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string chat_header_line(const ChatFileHeader& header) {
  return "{\"version\":" + std::to_string(CHAT_FILE_VERSION) +
         ",\"created\":" + json_quote(header.created) +
         ",\"provider\":" + json_quote(header.provider) + ",\"model\":" + json_quote(header.model) +
         "}\n";
}

std::string chat_entry_line(const ChatMessage& entry, std::time_t when) {
  std::string line = "{\"role\":" + json_quote(entry.role) +
                     ",\"text\":" + json_quote(entry.content) +
                     ",\"time\":" + json_quote(utc_time_text(when));
  // An empty tag, which only a user entry said in full gets, leaves the "end" key out of the line.
  const std::string_view end = end_of(entry);
  if (!end.empty()) line += ",\"end\":" + json_quote(end);
  // "said" is written only for a cut entry, because entry_of requires it there and ignores it
  // everywhere else.
  if (end == "cut") line += ",\"said\":" + std::to_string(entry.said_bytes);
  line += "}\n";
  return line;
}

// Appended later in the file, and it makes the parser set that entry's said_bytes to 0.
std::string chat_unsent_line(std::size_t entry_index) {
  return "{\"unsent\":" + std::to_string(entry_index) + "}\n";
}

// Keys shorter than 8 bytes are skipped. After each replacement the search resumes just past the
// inserted marker, so the text that follows is still searched.
std::string without_keys(std::string text, const std::vector<std::string>& keys) {
  constexpr std::size_t SHORTEST_KEY = 8;
  constexpr std::string_view REMOVED = "[key removed]";
  for (const std::string& key : keys) {
    if (key.size() < SHORTEST_KEY) continue;
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + REMOVED.size())) {
      text.replace(at, key.size(), REMOVED);
    }
  }
  return text;
}

// Reads line by line from the front of `text`. Only the first line can fail the whole load; every
// later bad line is only counted.
Result<LoadedChat> parse_chat_file(std::string_view text) {
  using R = Result<LoadedChat>;
  LoadedChat chat;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A last line without its line feed was cut off while being written.
    const bool whole = end != std::string_view::npos;
    const std::string_view line = text.substr(0, whole ? end : text.size());
    text.remove_prefix(whole ? end + 1 : text.size());
    // A torn last line is never parsed. It counts as skipped, or fails the load when it is the
    // only line.
    const std::optional<json> value = whole ? parse_line(line) : std::nullopt;
    if (first) {
      first = false;
      if (!value) return R::failure("the first line is not a chat header");
      const auto version = value->find("version");
      if (version == value->end() || !version->is_number_integer()) {
        return R::failure("the first line is not a chat header");
      }
      // Only an integer equal to CHAT_FILE_VERSION passes, and dump() puts the found value into
      // the message.
      if (version->get<std::int64_t>() != CHAT_FILE_VERSION) {
        return R::failure("version " + version->dump() + " is not known");
      }
      chat.header = {string_member(*value, "created"), string_member(*value, "provider"),
                     string_member(*value, "model")};
      continue;
    }
    // A blank line between entries is passed over without being counted.
    if (line.empty() && whole) continue;
    if (!value) {
      ++chat.skipped_lines;
      continue;
    }
    // The index must name an entry already read, so a marker that comes before its entry is
    // skipped.
    if (const auto unsent = value->find("unsent"); unsent != value->end()) {
      if (unsent->is_number_unsigned() && unsent->get<std::size_t>() < chat.messages.size()) {
        chat.messages[unsent->get<std::size_t>()].said_bytes = 0;
      } else {
        ++chat.skipped_lines;
      }
      continue;
    }
    if (std::optional<ChatMessage> entry = entry_of(*value)) {
      chat.messages.push_back(std::move(*entry));
    } else {
      ++chat.skipped_lines;
    }
  }
  // Still true only when the text held no line at all.
  if (first) return R::failure("the file is empty");
  return chat;
}

}  // namespace zanli
