#pragma once

#include <optional>
#include <string>

namespace zanli {

// The update manifest published at ".../ota/zanli-ai.json".
struct OtaManifest {
  std::string version;
  std::string name;
  std::string changelog;
  std::string download_url;
  float size_mb = 0.0f;
  std::optional<std::string> sha256;

  bool operator==(const OtaManifest&) const = default;
};

}  // namespace zanli
