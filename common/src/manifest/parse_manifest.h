#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "manifest/ota_manifest.h"

namespace zanli {

// Reads the update manifest: a JSON object with the keys "version", "name", "changelog",
// "download_url" (required strings), "size_mb" (optional number) and "sha256" (optional string
// or null), in any order; other keys are ignored, a known key given twice is an error. The
// same six values may instead come as a JSON array in that order (the last two optional).
// The error text is for logs only; users see one fixed message.
Result<OtaManifest> parse_manifest(std::string_view text);

// The daemon's reading of the same document, looser than the app's: any JSON document is a
// manifest (an array simply has none of the members) and only text that is not JSON is refused.
// Each member is taken when it has its type and otherwise falls back: "version" to APP_VERSION,
// the other texts to "", "sha256" to none.
struct LenientManifest {
  OtaManifest manifest;           // its size_mb is not filled: see below
  std::optional<double> size_mb;  // "size_mb" when it is a number, with all 64 bits
};
std::optional<LenientManifest> read_manifest_leniently(std::string_view text);

}  // namespace zanli
