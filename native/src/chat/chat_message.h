#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zanli {

// One transcript entry: role "user", "assistant" (or another word) and its text as shown.
struct ChatMessage {
  std::string role;
  std::string content;
  // How many leading bytes of content go back to the model as history: all of what the user and
  // the model said, none of the app's own failure texts and notices, and an answer without the
  // stop line the app put under it.
  std::size_t said_bytes = std::string::npos;

  std::string_view said() const { return std::string_view(content).substr(0, said_bytes); }
  bool operator==(const ChatMessage&) const = default;
};

}  // namespace zanli
