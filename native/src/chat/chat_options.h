#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "process/curl_call.h"
#include "provider/model_listing.h"

namespace zanli {

// An answer streams in for as long as it keeps coming, up to the total limit; a stream that
// sends nothing for the stall limit is given up.
inline constexpr CurlLimits CHAT_REQUEST_LIMITS{std::chrono::seconds(10),
                                                std::chrono::seconds(180)};
inline constexpr std::chrono::milliseconds CHAT_STALL_LIMIT = std::chrono::seconds(15);

// Writes one progress line (it ends with "\n") to standard output at once.
void print_progress_line(std::string_view line);

// How the chat client runs; the defaults are the app's. Tests shorten the limits and collect
// the progress lines.
struct ChatOptions {
  CurlLimits chat_limits = CHAT_REQUEST_LIMITS;
  CurlLimits model_list_limits = MODEL_LIST_LIMITS;
  std::function<void(std::string_view)> progress = print_progress_line;
  std::chrono::milliseconds stall_limit = CHAT_STALL_LIMIT;
  // Each new piece of answer text, as it arrives (leading white space of the answer left out).
  // Once a piece was given no other model is asked: the answer on the screen stays.
  std::function<void(std::string_view)> on_text;
  // Set by another thread to end the request; the text so far is the answer.
  const std::atomic<bool>* cancel = nullptr;
};

}  // namespace zanli
