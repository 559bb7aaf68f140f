#include "http/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <utility>

namespace zanli::runner {
namespace {

constexpr std::string_view INDEX_CONTENT_TYPE = "text/html; charset=utf-8";

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> MIME_TABLE{{
    {"html", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"js", "application/javascript; charset=utf-8"},
    {"mjs", "application/javascript; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
}};

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole file when it is a regular file that can be opened and read.
std::optional<std::string> read_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    bool failed = false;
    while (true) {
      if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file grew
      const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    if (!failed) content = std::move(bytes);
  }
  ::close(fd);
  return content;
}

bool climbs_out(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const auto end = std::min(relative.find('/', start), relative.size());
    if (relative.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

HttpResponse not_found() {
  return text_response(404, "404 Not Found");
}

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
  const auto slash = file_name.rfind('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const auto dot = file_name.rfind('.');
  if (file_name == ".." || dot == std::string_view::npos || dot == 0) {
    return "application/octet-stream";
  }
  const auto extension = file_name.substr(dot + 1);
  for (const auto& [known, type] : MIME_TABLE) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

HttpResponse serve_static(const std::string& www_dir, std::string_view path) {
  std::string_view relative = path;
  if (path == "/") {
    relative = "index.html";
  } else {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  }
  if (climbs_out(relative)) return not_found();

  std::string candidate = www_dir + "/" + std::string(relative);
  if (!is_regular_file(candidate)) {
    std::string with_html = candidate + ".html";
    if (is_regular_file(with_html)) candidate = std::move(with_html);
  }
  if (auto bytes = read_regular_file(candidate)) {
    return make_response(200, mime_type_for(candidate), std::move(*bytes));
  }
  if (auto index = read_regular_file(www_dir + "/index.html")) {
    return make_response(200, INDEX_CONTENT_TYPE, std::move(*index));
  }
  return not_found();
}

}  // namespace zanli::runner
