#pragma once

#include <string_view>

namespace zanli::runner {

// Whether the daemon may ask a base URL that a client named: http or https, and a host that is
// not "localhost" nor a loopback, link-local, unspecified or multicast literal. Names that only
// resolve to such an address are not caught here; the listing sends no stored key to them.
bool is_listing_address_allowed(std::string_view base_url);

}  // namespace zanli::runner
