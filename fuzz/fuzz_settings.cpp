// Settings text of any bytes: the reader rejects or accepts without crashing, and what it
// accepts is written and read back as the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/ai_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto flavor : {zanli::SettingsFlavor::App, zanli::SettingsFlavor::Daemon}) {
    auto parsed = zanli::parse_settings(text, flavor);
    if (!parsed) continue;
    auto again = zanli::parse_settings(zanli::format_settings(*parsed, flavor), flavor);
    if (!again) std::abort();
    // NaN never compares equal; everything else must survive the round trip.
    if (parsed->temperature == parsed->temperature && !(*again == *parsed)) std::abort();
  }
  return 0;
}
