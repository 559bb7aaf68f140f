#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "http/http_message.h"
#include "manifest/parse_manifest.h"

namespace zanli::runner {

// "12.0" for 12, "1.5" for 1.5: a JSON number that always reads as a float.
std::string format_float64(double value);

// The check answer; "size_mb" is 1 when the manifest names no size.
std::string format_check_answer(const LenientManifest& manifest);

// A manifest is a few hundred bytes; a longer answer is not one and is not kept in memory.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024;
// The most a program download may write: the manifest's size plus 1 MiB of slack, 64 MiB when
// the manifest names no size.
std::uint64_t download_limit_bytes(const LenientManifest& manifest);
// Options of every update fetch: from an https server, no redirect to plain http, where anyone
// on the way could swap the answer.
std::vector<std::string> redirect_options(std::string_view url);

HttpResponse answer_ota_check();
HttpResponse answer_ota_apply();

}  // namespace zanli::runner
