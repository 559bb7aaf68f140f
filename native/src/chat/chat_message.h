#pragma once

#include <string>

namespace zanli {

// One transcript entry: role "user", "assistant" (or another word) and its text.
struct ChatMessage {
  std::string role;
  std::string content;

  bool operator==(const ChatMessage&) const = default;
};

}  // namespace zanli
