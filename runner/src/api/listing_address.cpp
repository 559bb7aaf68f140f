#include "api/listing_address.h"

#include <arpa/inet.h>

#include <cstdint>
#include <string>

#include "text/utf8.h"

namespace zanli::runner {
namespace {

bool is_local_ipv4(std::uint32_t address) {
  const std::uint32_t first = address >> 24;
  return first == 127 || first == 0 || (address >> 16) == 0xA9FE || (address >> 28) == 0xE;
}

// The host part of an http(s) URL, lower-cased, without brackets, port or user; empty when the
// scheme is another or there is no host.
std::string host_of(std::string_view url) {
  const std::string lowered = ascii_lower(url);
  std::string_view rest = lowered;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    return {};
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.find(':')));
}

bool is_local_host(std::string host) {
  if (host.ends_with('.')) host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  // inet_aton takes every form curl does: 127.1, 0x7f.0.0.1, 2130706433.
  in_addr v4{};
  if (::inet_aton(host.c_str(), &v4) != 0) return is_local_ipv4(ntohl(v4.s_addr));
  const std::string without_zone = host.substr(0, host.find('%'));
  in6_addr v6{};
  if (::inet_pton(AF_INET6, without_zone.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::uint32_t mapped = 0;
    for (int i = 12; i < 16; ++i) mapped = (mapped << 8) | v6.s6_addr[i];
    return is_local_ipv4(mapped);
  }
  return IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6) ||
         IN6_IS_ADDR_MULTICAST(&v6);
}

}  // namespace

bool is_listing_address_allowed(std::string_view base_url) {
  const std::string host = host_of(base_url);
  return !host.empty() && !is_local_host(host);
}

}  // namespace zanli::runner
