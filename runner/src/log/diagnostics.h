#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zanli::runner {

// One diagnostic line on standard output: the tag, a space, the text and a line feed. Callers
// never pass a key; client-supplied text goes through `printable` first.
void print_diagnostic(std::string_view tag, std::string_view text);

// Text a client sent, safe to put into a line: printable ASCII kept, anything else "?", cut to
// `limit` characters with "..." after it.
std::string printable(std::string_view text, std::size_t limit = 80);

}  // namespace zanli::runner
