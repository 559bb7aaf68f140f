/*
 * Leaves a path bare only when it is non-empty and all plain; an empty path becomes ''.
 */
#include "voice/shell_words.h"

namespace zanli {

namespace {
bool is_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-';
}
}  // namespace

std::string shell_path(std::string_view path) {
  bool plain = !path.empty();
  for (char c : path) plain = plain && is_plain(c);
  if (plain) return std::string(path);
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'') {
      // Nothing escapes inside single quotes, so a quote closes, escapes and reopens: a'b becomes
      // 'a'\''b'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace zanli
