#include "chat/chat_options.h"

#include <cstdio>

namespace zanli {

void print_progress_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

namespace {

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace

std::vector<std::string> curl_limit_options(const CurlLimits& limits) {
  return {"--connect-timeout", seconds_text(limits.connect), "--max-time",
          seconds_text(limits.total)};
}

}  // namespace zanli
