#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "http/http_message.h"

namespace zanli::runner {

// The manifest members the daemon looks at, each with its fallback when missing or ill-typed.
struct DaemonManifest {
  std::string version;  // CURRENT_VERSION when absent
  std::string changelog;
  std::string download_url;
  double size_mb = 1.0;
  bool has_size = false;  // "size_mb" was a number
  std::string sha256;     // empty when absent
};

// Any JSON document is a manifest (an array simply has none of the members); text that is not
// JSON is not.
std::optional<DaemonManifest> read_daemon_manifest(std::string_view text);

// "12.0" for 12, "1.5" for 1.5: a JSON number that always reads as a float.
std::string format_float64(double value);

std::string format_check_answer(const DaemonManifest& manifest);

// A manifest is a few hundred bytes; a longer answer is not one and is not kept in memory.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 64 * 1024;
// The most a program download may write: the manifest's size plus 1 MiB of slack, 64 MiB when
// the manifest names no size.
std::uint64_t download_limit_bytes(const DaemonManifest& manifest);
// Options of every update fetch: from an https server, no redirect to plain http, where anyone
// on the way could swap the answer.
std::vector<std::string> redirect_options(std::string_view url);

HttpResponse answer_ota_check();
HttpResponse answer_ota_apply();

}  // namespace zanli::runner
