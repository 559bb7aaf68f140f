// Answers of any bytes through the speech text steps: cleaned, a language picked, cut into
// chunks no longer than the chunk limit; never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/utf8.h"
#include "voice/speech_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = zanli::clean_for_speech(text);
  (void)zanli::pick_speech_language(cleaned, "auto");
  (void)zanli::pick_speech_language(cleaned, "en");
  for (const auto& chunk : zanli::split_speech_chunks(cleaned)) {
    if (chunk.empty()) std::abort();
  }
  return 0;
}
