/*
 * Reads the command-line options and chooses where the settings file lives. parse_runner_options
 * walks the arguments in name-value pairs, using parse_port for the port; choose_settings_path
 * moves a settings path that is the bare default file name into the parent of the web directory,
 * found by parent_directory.
 */
#include "options/runner_options.h"

#include <filesystem>
#include <system_error>

#include "config/shared_files.h"

namespace zanli::runner {
namespace {

namespace fs = std::filesystem;

// The parent directory of a path with "." components and trailing slashes ignored, so that
// "/opt/x/www/" has the parent "/opt/x" rather than "/opt/x/www". Empty for a single relative
// component and for the root.
std::string parent_directory(std::string_view path) {
  std::vector<std::string_view> parts;
  const bool absolute = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  // "/opt/x/www/" yields the parts opt, x, www (the empty part after the last slash is dropped),
  // and popping www leaves "/opt/x".
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto part = path.substr(start, end - start);
    // A leading "." is kept ("./www" has the parent "."), any other is a no-op.
    if (!part.empty() && (part != "." || (parts.empty() && !absolute && start == 0))) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return {};
  parts.pop_back();
  // "/www" leaves no parts after the pop and returns "/", whereas "/" itself and "www" return
  // empty.
  std::string parent = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) parent += '/';
    parent += parts[i];
  }
  return parent;
}

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // One leading "+" is allowed, but "+" alone is rejected.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // The check at each digit keeps the value from overflowing: "65536" is rejected, while "00080"
    // gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

RunnerOptions parse_runner_options(const std::vector<std::string>& args) {
  RunnerOptions options;
  std::size_t cursor = 0;
  while (cursor < args.size()) {
    const std::string& name = args[cursor];
    const bool is_option = name == "--port" || name == "--www-dir" || name == "--settings";
    // An unknown word, or an option with no value after it, is skipped alone. In "--port --www-dir
    // x", "--www-dir" is taken as the port value and rejected, then "x" is skipped.
    if (!is_option || cursor + 1 >= args.size()) {
      ++cursor;
      continue;
    }
    const std::string& value = args[cursor + 1];
    if (name == "--port") {
      // An invalid port keeps the previous one; a repeated option takes its last value.
      if (const auto port = parse_port(value)) options.port = *port;
    } else if (name == "--www-dir") {
      options.www_dir = value;
    } else {
      options.settings_path = value;
    }
    cursor += 2;
  }
  return options;
}

std::string choose_settings_path(const RunnerOptions& options) {
  const std::string file_name(SETTINGS_FILE_NAME);
  // fs::path compares element by element, so "./" plus the file name counts as a different path
  // and is kept as given.
  if (fs::path(options.settings_path) != fs::path(file_name)) return options.settings_path;
  const std::string parent = parent_directory(options.www_dir);
  std::error_code error;
  // The error_code overload does not throw: a parent that cannot be checked counts as missing.
  if (parent.empty() || !fs::exists(parent, error)) return options.settings_path;
  // The root parent gives "/" plus the name, not "//" plus the name.
  return (parent == "/" ? "" : parent) + "/" + file_name;
}

}  // namespace zanli::runner
