#pragma once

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

}  // namespace zanli
