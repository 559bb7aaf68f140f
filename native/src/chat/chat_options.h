#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zanli {

// curl's two time limits for one request ("--connect-timeout", "--max-time").
struct CurlLimits {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds total;
};

inline constexpr CurlLimits CHAT_REQUEST_LIMITS{std::chrono::seconds(10), std::chrono::seconds(45)};
inline constexpr CurlLimits MODEL_LIST_LIMITS{std::chrono::seconds(6), std::chrono::seconds(12)};

// Writes one progress line (it ends with "\n") to standard output at once.
void print_progress_line(std::string_view line);

// How the chat client runs; the defaults are the app's. Tests shorten the limits and collect
// the progress lines.
struct ChatOptions {
  CurlLimits chat_limits = CHAT_REQUEST_LIMITS;
  CurlLimits model_list_limits = MODEL_LIST_LIMITS;
  std::function<void(std::string_view)> progress = print_progress_line;
};

// The curl options "--connect-timeout" and "--max-time" with the limits in seconds ("10", "0.5").
std::vector<std::string> curl_limit_options(const CurlLimits& limits);

}  // namespace zanli
