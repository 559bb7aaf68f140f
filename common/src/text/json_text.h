#pragma once

#include <string>
#include <string_view>

namespace zanli {

// A JSON string literal with quotes: " and \ escaped, \b \t \n \f \r, other controls as
// \u00xx (lower-case hex), everything else raw UTF-8 ("/" is not escaped).
std::string json_quote(std::string_view text);
// The shortest decimal text that reads back as the same 32-bit float, always with a fraction
// or exponent ("0.7", "1.0"); "null" when not finite.
std::string json_float(float value);

}  // namespace zanli
