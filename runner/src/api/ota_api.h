#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http/http_message.h"

namespace zanli::runner {

// The manifest members the daemon looks at, each with its fallback when missing or ill-typed.
struct DaemonManifest {
  std::string version;  // CURRENT_VERSION when absent
  std::string changelog;
  std::string download_url;
  double size_mb = 1.0;
  std::string sha256;  // empty when absent
};

// Any JSON document is a manifest (an array simply has none of the members); text that is not
// JSON is not.
std::optional<DaemonManifest> read_daemon_manifest(std::string_view text);

// "12.0" for 12, "1.5" for 1.5: a JSON number that always reads as a float.
std::string format_float64(double value);

std::string format_check_answer(const DaemonManifest& manifest);

HttpResponse answer_ota_check();
HttpResponse answer_ota_apply();

}  // namespace zanli::runner
