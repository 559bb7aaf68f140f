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

// Whether arrays and objects in text nest at most max_depth deep (brackets inside strings do
// not count). Checked before parsing what a client sends: a body of a million "[" would
// otherwise make the parser build a million nested values, many times the body's size.
bool json_nesting_at_most(std::string_view text, int max_depth);

// Deeper than anything a client of the daemon sends: a settings record is one flat object.
inline constexpr int MAX_REQUEST_JSON_DEPTH = 16;
// Deeper than any service's reply (Gemini's answer nests about eight levels).
inline constexpr int MAX_REPLY_JSON_DEPTH = 64;

}  // namespace zanli
