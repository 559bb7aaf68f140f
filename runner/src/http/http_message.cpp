/*
 * Implements header lookup and target splitting for requests and answers, plus the builders that
 * give every answer the same cross-origin header.
 */
#include "http/http_message.h"

#include "text/utf8.h"

namespace zanli::runner {

// Both names are lowered on every call and the scan is linear, so with duplicate headers the
// earliest one sent wins.
std::string HttpRequest::header(std::string_view name) const {
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == wanted) return value;
  }
  return {};
}

bool HttpRequest::has_header(std::string_view name) const {
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == wanted) return true;
  }
  return false;
}

// Unlike the request side, case must match exactly, so "content-type" does not find the
// "Content-Type" set by make_response.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

// With no '?', find gives npos and the whole target comes back; "/status?a=1" gives "/status".
std::string_view path_of(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::string_view query_of(std::string_view target) {
  // A trailing '?' leaves nothing after the mark, so the result is empty, as with no mark.
  const auto mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

HttpResponse make_response(int status, std::string_view content_type, std::string body) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Content-Type", std::string(content_type));
  response.body = std::move(body);
  return response;
}

HttpResponse json_response(int status, std::string body) {
  return make_response(status, JSON_CONTENT_TYPE, std::move(body));
}

HttpResponse text_response(int status, std::string body) {
  return make_response(status, TEXT_CONTENT_TYPE, std::move(body));
}

}  // namespace zanli::runner
