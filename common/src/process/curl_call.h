#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "process/run_tool.h"

namespace zanli {

// One curl run whose secrets (a URL with ?key=, an Authorization header, the request body,
// form fields) never appear in its argument vector, where any local process could read them in
// /proc/<pid>/cmdline. They reach curl as a config on standard input; a body goes through a
// private temporary file (mode 0600, deleted afterwards) because curl refuses long config lines.
// What goes over the wire is the same as with the plain command-line options.
struct CurlCall {
  std::vector<std::string> options;  // public options: "-4", "-s", "-X", "POST", timeouts...
  std::string url;
  std::vector<std::string> headers;      // "-H" lines
  std::optional<std::string> body;       // "-d" body, sent unchanged
  std::vector<std::string> form_fields;  // "-F" fields, e.g. "model=whisper-1", "file=@/tmp/a.wav"
};

// curl's two time limits for one request ("--connect-timeout", "--max-time").
struct CurlLimits {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds total;
};
// The curl options "--connect-timeout" and "--max-time" with the limits in seconds ("10", "0.5").
std::vector<std::string> curl_limit_options(const CurlLimits& limits);

// Any reply read into memory (a chat answer, a transcription, a model listing): a real one is a
// few kilobytes. run_curl stops curl past this unless the call sets its own cap.
inline constexpr std::size_t MAX_REPLY_BYTES = 1024 * 1024;

// Runs curl (looked up on PATH) with the call; the start error of curl is passed through. Its
// answer is read up to options.max_stdout_bytes, MAX_REPLY_BYTES when that is 0; with
// options.on_stdout curl writes unbuffered, so each piece reaches the callback as it arrives. A
// call that curl would read otherwise than it is written (a control character in the URL; a NUL, CR
// or LF in a header, a form field or an option) is not run: it fails to start with EINVAL.
RunResult run_curl(const CurlCall& call, const RunOptions& options = {});

// "Failed to run curl: No such file or directory (os error 2)"
std::string curl_start_error_text(const StartError& error);

}  // namespace zanli
