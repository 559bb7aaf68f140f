/*
 * Decides whether a base URL for the model listing may be fetched. It takes the host and port of
 * an http or https URL and rejects local names and local addresses. A host name is resolved once,
 * and the first IPv4 address is pinned as curl --resolve options.
 */
#include "api/listing_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "text/utf8.h"

namespace zanli::runner {
namespace {

// Takes a host-order address. 127/8, 0/8, link-local 169.254/16 (169.254 is 0xA9FE) and multicast
// 224/4 (top nibble 0xE) count as local.
bool is_local_ipv4(std::uint32_t address) {
  const std::uint32_t first = address >> 24;
  return first == 127 || first == 0 || (address >> 16) == 0xA9FE || (address >> 28) == 0xE;
}

struct HostPort {
  std::string host;  // lower-cased, without brackets; empty when there is none
  std::string port;  // as written, else the scheme's
};

// The host and port of an http(s) URL, without user; an empty host when the scheme is another
// or there is no host.
HostPort host_port_of(std::string_view url) {
  const std::string lowered = ascii_lower(url);
  std::string_view rest = lowered;
  HostPort found;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
    found.port = "80";
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
    found.port = "443";
  } else {
    return {};
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view after;
  // A bracketed IPv6 host keeps its colons. Without a closing bracket the rest of the text becomes
  // the host, and the port stays the scheme's.
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    found.host = std::string(rest.substr(1, close - 1));
    after = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
  } else {
    const auto colon = rest.find(':');
    found.host = std::string(rest.substr(0, colon));
    after = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  }
  if (after.starts_with(':') && after.size() > 1) found.port = std::string(after.substr(1));
  return found;
}

std::string host_of(std::string_view url) {
  return host_port_of(url).host;
}

bool is_local_ipv6(const in6_addr& v6) {
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::uint32_t mapped = 0;
    for (int i = 12; i < 16; ++i) mapped = (mapped << 8) | v6.s6_addr[i];
    return is_local_ipv4(mapped);
  }
  return IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6) ||
         IN6_IS_ADDR_MULTICAST(&v6);
}

bool is_address_literal(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  // A zone suffix such as %eth0 is cut off, because inet_pton does not accept it.
  const std::string without_zone = host.substr(0, host.find('%'));
  return ::inet_aton(host.c_str(), &v4) != 0 ||
         ::inet_pton(AF_INET6, without_zone.c_str(), &v6) == 1;
}

bool is_local_host(std::string host) {
  // One trailing dot is dropped, so "localhost." is treated like "localhost".
  if (host.ends_with('.')) host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  // inet_aton takes every form curl does: 127.1, 0x7f.0.0.1, 2130706433.
  in_addr v4{};
  if (::inet_aton(host.c_str(), &v4) != 0) return is_local_ipv4(ntohl(v4.s_addr));
  const std::string without_zone = host.substr(0, host.find('%'));
  in6_addr v6{};
  // Text that parses as neither IPv4 nor IPv6 is a name and counts as not local here.
  if (::inet_pton(AF_INET6, without_zone.c_str(), &v6) != 1) return false;
  return is_local_ipv6(v6);
}

}  // namespace

bool is_listing_address_allowed(std::string_view base_url) {
  // A NUL or a line break would let this check read one address and curl another.
  if (has_control_character(base_url)) return false;
  const std::string host = host_of(base_url);
  return !host.empty() && !is_local_host(host);
}

std::optional<std::vector<std::string>> pinned_listing_options(std::string_view base_url) {
  if (has_control_character(base_url)) return std::nullopt;
  const HostPort target = host_port_of(base_url);
  if (target.host.empty() || is_local_host(target.host)) return std::nullopt;
  // An address literal has already passed is_local_host and names its own target, so no options
  // are added.
  if (is_address_literal(target.host)) return std::vector<std::string>{};

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(target.host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::string pinned;
  bool any_local = false;
  // Every resolved address is checked, so one local address among public ones refuses the whole
  // name.
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
      any_local = any_local || is_local_ipv4(ntohl(address.s_addr));
      char text[INET_ADDRSTRLEN];
      if (pinned.empty() && ::inet_ntop(AF_INET, &address, text, sizeof text) != nullptr) {
        pinned = text;
      }
    } else if (entry->ai_family == AF_INET6) {
      any_local = any_local ||
                  is_local_ipv6(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
    }
  }
  ::freeaddrinfo(found);
  // The listing speaks IPv4 only: a name without such an address cannot be asked.
  if (any_local || pinned.empty()) return std::nullopt;
  return std::vector<std::string>{"--resolve", target.host + ":" + target.port + ":" + pinned};
}

}  // namespace zanli::runner
