#include "chat/reply_excerpt.h"

namespace zanli {

namespace {

constexpr std::size_t EXCERPT_BYTES = 200;

}  // namespace

std::string log_excerpt(std::string_view reply, std::string_view key) {
  std::string text(reply);
  if (!key.empty()) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), "***");
      at += 3;
    }
  }
  if (text.size() > EXCERPT_BYTES) {
    std::size_t cut = EXCERPT_BYTES;
    // Back up over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace zanli
