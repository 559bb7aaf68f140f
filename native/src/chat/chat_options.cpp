/*
 * Writes progress lines straight to standard output, flushing after each.
 */
#include "chat/chat_options.h"

#include <cstdio>

namespace zanli {

void print_progress_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zanli
