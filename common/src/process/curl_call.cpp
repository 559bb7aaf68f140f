#include "process/curl_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "config/overrides.h"
#include "text/utf8.h"

namespace zanli {
namespace {

// A double-quoted value of curl's config syntax.
std::string config_quote(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

// A private scratch file (0600) removed when it goes out of scope.
class PrivateFile {
 public:
  explicit PrivateFile(std::string_view content) {
    std::string pattern = tmp_path("zanli-curl-body-XXXXXX");
    // Created with mode 0600; close-on-exec so no other program started meanwhile inherits it.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < content.size()) {
      const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
      ok = n > 0;
      if (ok) written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    path_ = pattern;
    ok_ = ok;
  }
  ~PrivateFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// curl reads its config and its arguments as C strings and its config line by line: a NUL would
// end a value early and a line break would start a new option, so curl would act on something
// other than what the caller checked. Such a value is refused, never written.
bool fits_in_config(std::string_view value) {
  return value.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

bool call_is_writable(const CurlCall& call) {
  if (has_control_character(call.url)) return false;
  for (const auto& option : call.options) {
    if (option.find('\0') != std::string::npos) return false;
  }
  for (const auto& header : call.headers) {
    if (!fits_in_config(header)) return false;
  }
  for (const auto& field : call.form_fields) {
    if (!fits_in_config(field)) return false;
  }
  return true;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace

std::vector<std::string> curl_limit_options(const CurlLimits& limits) {
  return {"--connect-timeout", seconds_text(limits.connect), "--max-time",
          seconds_text(limits.total)};
}

RunResult run_curl(const CurlCall& call, const RunOptions& options) {
  // Reported as curl refusing to start, so every caller shows its usual failure text.
  if (!call_is_writable(call)) return RunResult::failure(StartError{EINVAL});
  std::vector<std::string> args = call.options;
  // curl keeps what it writes into a pipe in a block buffer: a reader that wants the answer as it
  // arrives would get it all only at the end.
  if (options.on_stdout) args.emplace_back("--no-buffer");
  args.emplace_back("--config");
  args.emplace_back("-");

  std::string config;
  config += "url = " + config_quote(call.url) + "\n";
  for (const auto& header : call.headers) config += "header = " + config_quote(header) + "\n";
  for (const auto& field : call.form_fields) config += "form = " + config_quote(field) + "\n";

  std::optional<PrivateFile> body_file;
  if (call.body) {
    body_file.emplace(*call.body);
    if (!body_file->ok()) {
      // Without the scratch file the request cannot be made; report it as curl's own
      // "read error" so callers show their usual network failure text.
      ToolOutput failed;
      failed.exit_code = 26;
      return failed;
    }
    config += "data-binary = " + config_quote("@" + body_file->path()) + "\n";
  }

  RunOptions with_config = options;
  with_config.stdin_bytes = config;
  if (with_config.max_stdout_bytes == 0) with_config.max_stdout_bytes = MAX_REPLY_BYTES;
  return run_tool("curl", args, with_config);
}

std::string curl_start_error_text(const StartError& error) {
  return "Failed to run curl: " + error.text();
}

}  // namespace zanli
