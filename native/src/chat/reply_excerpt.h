#pragma once

#include <string>
#include <string_view>

namespace zanli {

// The first 200 bytes of a reply for the log, cut at a character boundary, with every
// occurrence of the key masked and line breaks shown as spaces, so it stays one line.
std::string log_excerpt(std::string_view reply, std::string_view key);

}  // namespace zanli
