#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanli {

bool is_valid_utf8(std::string_view text);
// Invalid sequences become U+FFFD, one per maximal invalid subpart (as Rust and WHATWG do).
std::string to_utf8_lossy(std::string_view bytes);
// Code points of valid UTF-8 text (invalid bytes decode as U+FFFD).
std::vector<char32_t> decode_utf8(std::string_view text);
// The code point at text[i] (U+FFFD for an invalid sequence), moving i past it; i < size.
char32_t next_code_point(std::string_view text, std::size_t& i);
// The longest start of text of at most max_bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);
void append_utf8(std::string& out, char32_t code_point);
// Byte length of the last complete character (0 for empty text).
std::size_t last_char_length(std::string_view text);

// Unicode white space at both ends removed.
std::string_view trim(std::string_view text);
std::string trim_copy(std::string_view text);
bool is_unicode_space(char32_t c);
// Lower-cases letters (ASCII and the common Latin, Greek and Cyrillic ranges).
std::string to_lower(std::string_view text);
std::string ascii_lower(std::string_view text);
bool starts_with(std::string_view text, std::string_view prefix);
bool contains(std::string_view text, std::string_view part);
// Any C0 control character (NUL, CR, LF, tab...) or DEL: never part of an address, a header or a
// name, and a way to make two readers of one text see two different things.
bool has_control_character(std::string_view text);

}  // namespace zanli
