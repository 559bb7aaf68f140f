// A chat file of any bytes: a conversation or a refusal, never a crash; a conversation read
// back is written again as the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "saved_chats/chat_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zanli::Result<zanli::LoadedChat> chat = zanli::parse_chat_file(text);
  if (!chat) return 0;
  std::string again = zanli::chat_header_line(chat->header);
  for (const zanli::ChatMessage& entry : chat->messages) {
    again += zanli::chat_entry_line(entry, 0);
  }
  const zanli::Result<zanli::LoadedChat> back = zanli::parse_chat_file(again);
  if (!back || back->messages != chat->messages) std::abort();
  return 0;
}
