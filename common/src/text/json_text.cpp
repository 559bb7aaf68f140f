/*
 * Helpers for writing JSON by hand and for bounding nesting before a real parser runs. json_quote
 * and json_float produce member text, and json_nesting_at_most is a plain byte scan meant to run
 * ahead of parsing.
 */
#include "text/json_text.h"

#include <charconv>
#include <cmath>

namespace zanli {

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    // The unsigned cast makes bytes of multi-byte UTF-8 characters compare as 0x80 and up. They
    // then fall to the raw branch instead of passing the control test.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string json_float(float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // The 64-byte buffer is far larger than any float's shortest text, which stays under twenty
  // characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Shortest round-trip text from to_chars may look like an integer ("1"); JSON readers of
  // the other program expect a number that is visibly a float.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

bool json_nesting_at_most(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        // Escapes are tracked so that an escaped quote inside a string does not end it, and
        // brackets after it are still ignored.
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      // Closing brackets are not checked for balance. Unbalanced text only lowers the depth, and
      // judging its validity is left to the parser.
      --depth;
    }
  }
  return true;
}

}  // namespace zanli
