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

// The bytes of a regular file that could be opened and read.
std::optional<std::string> read_open_file(int fd, off_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank meanwhile
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

enum class Lookup { Missing, Unreadable, Read };

// One file of the web directory: opened first and checked afterwards, which costs fewer system
// calls per request than checking first.
Lookup read_regular_file(const std::string& path, std::string& content) {
  // Non-blocking so that a FIFO in the directory cannot stall the handling thread.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return is_regular_file(path) ? Lookup::Unreadable : Lookup::Missing;
  Lookup result = Lookup::Missing;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    auto bytes = read_open_file(fd, info.st_size);
    result = bytes ? Lookup::Read : Lookup::Unreadable;
    if (bytes) content = std::move(*bytes);
  }
  ::close(fd);
  return result;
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

std::optional<std::string_view> static_file_name(std::string_view path) {
  std::string_view relative = path;
  if (path == "/") {
    relative = "index.html";
  } else {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  }
  if (climbs_out(relative)) return std::nullopt;
  return relative;
}

HttpResponse serve_static(const std::string& www_dir, std::string_view path) {
  const auto name = static_file_name(path);
  if (!name) return not_found();
  const std::string_view relative = *name;

  // A name that is not a regular file is retried with ".html"; a regular file that cannot be
  // read falls back to the page like a missing one.
  std::string candidate = www_dir + "/" + std::string(relative);
  std::string bytes;
  Lookup found = read_regular_file(candidate, bytes);
  if (found == Lookup::Missing) {
    candidate += ".html";
    found = read_regular_file(candidate, bytes);
  }
  if (found == Lookup::Read) return make_response(200, mime_type_for(candidate), std::move(bytes));
  if (read_regular_file(www_dir + "/index.html", bytes) == Lookup::Read) {
    return make_response(200, INDEX_CONTENT_TYPE, std::move(bytes));
  }
  return not_found();
}

}  // namespace zanli::runner
