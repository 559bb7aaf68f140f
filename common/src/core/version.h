#pragma once

#include <string_view>

namespace zanli {

// The build's version text; the daemon reports the same text as CURRENT_VERSION.
inline constexpr std::string_view APP_VERSION = ZANLI_APP_VERSION;

}  // namespace zanli
