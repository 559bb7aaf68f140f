// Update manifests of any bytes: accepted or rejected, never a crash.
#include <cstdint>
#include <string_view>

#include "manifest/parse_manifest.h"
#include "manifest/version_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto manifest = zanli::parse_manifest(text)) {
    (void)zanli::is_newer_version(manifest->version);
  }
  (void)zanli::is_newer_version(text);
  return 0;
}
