#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.h"

namespace zanli::runner {

// Content-Type by the exact (case-sensitive) extension of a file name.
std::string_view mime_type_for(std::string_view file_name);

// The name, relative to the web directory, that a request path asks for first: "index.html"
// for "/", otherwise the path without its leading "/"; nothing when it has a ".." segment.
std::optional<std::string_view> static_file_name(std::string_view path);

// Serves a request path from the web directory: "/" is index.html, a missing name is retried
// with ".html", anything else that cannot be served falls back to index.html (the page routes
// on its own), and 404 "404 Not Found" only when there is no index.html either. A path with a
// ".." segment never reaches the file system.
HttpResponse serve_static(const std::string& www_dir, std::string_view path);

}  // namespace zanli::runner
