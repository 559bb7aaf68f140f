#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/version.h"

namespace zanli {

// The dotted numbers of a version text: leading lower-case "v"s dropped, pieces that are not
// an unsigned 32-bit decimal number left out ("1.2.3-beta" gives 1, 2).
std::vector<std::uint32_t> version_numbers(std::string_view version);

// True when the manifest's version is greater than ours, compared number by number; when one
// list is a prefix of the other, the longer one is greater (1.2.3.0 is newer than 1.2.3).
bool is_newer_version(std::string_view manifest_version,
                      std::string_view current_version = APP_VERSION);

// The daemon's rule for its check answer: a plain text inequality, so an older version (1.2.2
// against 1.2.3) also counts as available.
bool is_other_version(std::string_view manifest_version,
                      std::string_view current_version = APP_VERSION);

}  // namespace zanli
