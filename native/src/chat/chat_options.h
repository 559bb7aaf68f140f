#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "process/curl_call.h"
#include "provider/model_listing.h"

namespace zanli {

inline constexpr CurlLimits CHAT_REQUEST_LIMITS{std::chrono::seconds(10), std::chrono::seconds(45)};

// Writes one progress line (it ends with "\n") to standard output at once.
void print_progress_line(std::string_view line);

// How the chat client runs; the defaults are the app's. Tests shorten the limits and collect
// the progress lines.
struct ChatOptions {
  CurlLimits chat_limits = CHAT_REQUEST_LIMITS;
  CurlLimits model_list_limits = MODEL_LIST_LIMITS;
  std::function<void(std::string_view)> progress = print_progress_line;
};

}  // namespace zanli
