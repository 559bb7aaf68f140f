#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanli::runner {

// Whether the daemon may ask a base URL that a client named: no control character, http or
// https, and a host that is not "localhost" nor a loopback, link-local, unspecified or multicast
// literal. Names are not
// looked up here; pinned_listing_options does that.
bool is_listing_address_allowed(std::string_view base_url);

// For a base URL is_listing_address_allowed accepts: its host name resolved once, refused
// (nothing) when any of its addresses is local or it has no IPv4 address, else the curl options
// that make the request go to exactly the address checked ("--resolve", "host:port:address"),
// so that a second lookup cannot answer differently. An address literal needs none.
std::optional<std::vector<std::string>> pinned_listing_options(std::string_view base_url);

}  // namespace zanli::runner
