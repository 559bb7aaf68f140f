#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.h"

namespace zanli::runner {

// An IPv4 literal (four decimal parts of 0-255), "localhost" or a bracketed IPv6 literal, each
// with or without ":port". A name a DNS server could point anywhere (the rebinding trick) is not.
bool is_address_host(std::string_view host);

// Why an API request must not be served, or nothing when it may. API requests come from the
// phone page (same origin) or from scripts (no Origin); a page on another site, or one that got
// here through a rebound host name, gets neither the stored keys nor the power to change them.
// Other paths (page files, redirects) are never refused.
std::optional<std::string> foreign_request_reason(const HttpRequest& request);

// The 403 answer, with the reason printed as a diagnostic line.
HttpResponse refuse_foreign_request(const HttpRequest& request, std::string_view reason);

}  // namespace zanli::runner
