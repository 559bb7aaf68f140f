#include "http/request_guard.h"

#include <arpa/inet.h>

#include "log/diagnostics.h"
#include "text/utf8.h"

namespace zanli::runner {
namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_port(std::string_view text) {
  // Only length and digits are checked, so "80" and "08080" both pass.
  return text.size() <= 5 && all_digits(text);
}

bool is_ipv4_literal(std::string_view text) {
  int parts = 0;
  while (true) {
    const auto dot = text.find('.');
    const auto part = text.substr(0, dot);
    // The length check comes before std::stoi, so stoi never sees more than three digits; an empty
    // part, as in "1..2" or "1.2.3.", fails all_digits.
    if (part.size() > 3 || !all_digits(part) || std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_ipv6_literal(std::string_view text) {
  in6_addr address{};
  return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

}  // namespace

bool is_address_host(std::string_view host) {
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    const auto rest = host.substr(close + 1);
    // "[::1]:8080" leaves ":8080" and passes; "[::1]x" or "[::1]:" fails before the address itself
    // is parsed.
    if (!rest.empty() && !(rest.front() == ':' && is_port(rest.substr(1)))) return false;
    return is_ipv6_literal(host.substr(1, close - 1));
  }
  // Without brackets the first colon starts the port, so a bare "::1" leaves an empty name and is
  // refused.
  const auto colon = host.find(':');
  if (colon != std::string_view::npos && !is_port(host.substr(colon + 1))) return false;
  const auto name = host.substr(0, colon);
  return ascii_lower(name) == "localhost" || is_ipv4_literal(name);
}

std::optional<std::string> foreign_request_reason(const HttpRequest& request) {
  if (!path_of(request.target).starts_with("/api/")) return std::nullopt;
  const std::string host = request.header("Host");
  // A request with no Host header at all passes this check.
  if (request.has_header("Host") && !is_address_host(host)) {
    return "Host \"" + printable(host) + "\" is not an address";
  }
  // The preflight itself grants nothing: the browser still sends the Origin with the request.
  if (request.method == "OPTIONS" || !request.has_header("Origin")) return std::nullopt;
  const std::string origin = request.header("Origin");
  if (ascii_lower(origin) != ascii_lower("http://" + host)) {
    return "Origin \"" + printable(origin) + "\" is another site";
  }
  return std::nullopt;
}

HttpResponse refuse_foreign_request(const HttpRequest& request, std::string_view reason) {
  // The path only: a query may carry a key.
  print_diagnostic("[Runner]", "Refused " + printable(request.method, 16) + " " +
                                   printable(path_of(request.target)) + ": " + std::string(reason));
  return json_response(403, "{\"error\":\"Forbidden\"}");
}

}  // namespace zanli::runner
