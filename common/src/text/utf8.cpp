/*
 * UTF-8 helpers built around one strict decoder, decode_one, which every reader of characters here
 * goes through. It accepts only shortest-form sequences of Unicode scalar values. On failure it
 * gives the length of the maximal invalid subpart, so a caller can stop (is_valid_utf8), put one
 * U+FFFD per subpart (to_utf8_lossy, decode_utf8, next_code_point) or stop trimming. The remaining
 * functions cut text on character boundaries, encode code points, trim Unicode spaces and
 * lower-case a fixed set of letter ranges.
 */
#include "text/utf8.h"

#include <algorithm>

namespace zanli {
namespace {

// Decodes one character at text[i]; returns its length, or 0 for an invalid sequence (then
// `invalid_length` is the length of the maximal invalid subpart, at least 1).
std::size_t decode_one(std::string_view text, std::size_t i, char32_t& out,
                       std::size_t& invalid_length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  // Set before any check, so an invalid lead byte reports a subpart of 1 and the caller skips just
  // that byte.
  invalid_length = 1;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t need;
  char32_t cp;
  // lo and hi bound only the first continuation byte; the loop resets them to 0x80..0xBF after it.
  unsigned char lo = 0x80, hi = 0xBF;
  // Leads 0xC0 and 0xC1 are excluded because they could only encode values below 0x80, which is an
  // overlong form.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // A lead of E0 needs A0 or more to rule out overlong three-byte forms. A lead of ED needs at
    // most 9F to rule out the surrogates U+D800..U+DFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // A lead of F0 needs 90 or more to rule out overlong four-byte forms. A lead of F4 needs at
    // most 8F to keep values at or below U+10FFFF. Leads F5 and above fall to the else branch.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // Running out of bytes counts as invalid. Example: E2 82 at the end of the text returns 0 with
    // invalid_length 2.
    if (i + k >= text.size()) return 0;
    const unsigned char b = byte(i + k);
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    // A bad byte at step k leaves invalid_length at k, covering the lead and the good
    // continuations but not the bad byte. That byte then starts the next decode.
    invalid_length = k + 1;
  }
  out = cp;
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(text, i, cp, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(bytes, i, cp, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Example: F0 9F 41 yields one U+FFFD for F0 9F, then "A".
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(text, i, cp, bad);
    if (n == 0) {
      out.push_back(0xFFFD);
      i += bad;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}

char32_t next_code_point(std::string_view text, std::size_t& i) {
  char32_t cp;
  std::size_t bad;
  const std::size_t n = decode_one(text, i, cp, bad);
  if (n == 0) {
    i += bad;
    return 0xFFFD;
  }
  i += n;
  return cp;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Continuation bytes (10xxxxxx) belong to the character before them.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t last_char_length(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t n = 1;
  // At most three continuation bytes are counted, matching the longest four-byte form.
  while (n < text.size() && n < 4 &&
         (static_cast<unsigned char>(text[text.size() - n]) & 0xC0) == 0x80) {
    ++n;
  }
  // A lone continuation byte run without a lead byte counts as one byte.
  const unsigned char lead = static_cast<unsigned char>(text[text.size() - n]);
  if ((lead & 0xC0) == 0x80) return 1;
  return n;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view text) {
  // Walk whole characters from both ends so multi-byte spaces (U+00A0, U+3000...) go too.
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_one(text, begin, cp, bad);
    // An invalid sequence stops the trimming, so bytes that are not valid UTF-8 are never removed.
    if (n == 0 || !is_unicode_space(cp)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // The substring keeps last_char_length from looking before begin, which the front loop has
    // already passed.
    const std::size_t n = last_char_length(text.substr(begin, end - begin));
    char32_t cp;
    std::size_t bad;
    // The decode from the presumed lead byte must take exactly n bytes. If the tail is not one
    // whole valid character, trimming from the end stops.
    if (decode_one(text, end - n, cp, bad) != n || !is_unicode_space(cp)) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string trim_copy(std::string_view text) {
  return std::string(trim(text));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Invalid bytes come back from decode_utf8 as U+FFFD and are written out that way. The result
  // can therefore differ in bytes from the input even where no letter changed.
  for (char32_t c : decode_utf8(text)) {
    if (c >= 'A' && c <= 'Z') {
      c += 32;
    } else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
      c += 32;  // Latin-1 capitals
    } else if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c != 0x130) {
      if (c % 2 == 0) c += 1;  // Latin Extended-A: capital even, small odd
    } else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
      if (c % 2 == 1) c += 1;  // here the capital is odd
    } else if (c == 0x178) {
      c = 0xFF;
    } else if (c == 0x130) {
      append_utf8(out, 'i');
      c = 0x307;  // İ lower-cases to i followed by a combining dot
    } else if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) {
      c += 32;  // Greek
    } else if (c >= 0x410 && c <= 0x42F) {
      c += 32;  // Cyrillic
    } else if (c >= 0x400 && c <= 0x40F) {
      // Example: U+0401 becomes U+0451.
      c += 80;
    } else if (c >= 0x1E00 && c <= 0x1EFF && c % 2 == 0 && !(c >= 0x1E96 && c <= 0x1E9F)) {
      c += 1;  // Latin Extended Additional (Vietnamese letters)
    } else if (c == 0x212A) {
      c = 'k';  // Kelvin sign
    } else if (c == 0x212B) {
      c = 0xE5;  // Angstrom sign
    } else if (c == 0x1A0 || c == 0x1AF) {
      c += 1;  // Vietnamese horn letters
    }
    append_utf8(out, c);
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a prefix longer than the text simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only C0 bytes and DEL are tested. Every byte of a multi-byte UTF-8 character is 0x80 or
    // above, so none of them ever match.
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace zanli
