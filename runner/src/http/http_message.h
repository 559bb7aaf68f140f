#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zanli::runner {

// A whole request as the handlers see it: the target is kept as sent (path and query).
struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First header of that name (names compared without regard to case), empty when absent.
  std::string header(std::string_view name) const;
  // Whether a header of that name was sent at all, even with an empty value.
  bool has_header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Value of the first header of that name (exact case), empty when absent.
  std::string header(std::string_view name) const;
};

inline constexpr std::string_view JSON_CONTENT_TYPE = "application/json";
inline constexpr std::string_view TEXT_CONTENT_TYPE = "text/plain; charset=UTF-8";

// The target up to, not including, the first "?"; no percent-decoding.
std::string_view path_of(std::string_view target);
// The text after the first "?", empty when there is none.
std::string_view query_of(std::string_view target);

// An answer carrying "Access-Control-Allow-Origin: *" and the given type.
HttpResponse make_response(int status, std::string_view content_type, std::string body);
HttpResponse json_response(int status, std::string body);
HttpResponse text_response(int status, std::string body);

}  // namespace zanli::runner
