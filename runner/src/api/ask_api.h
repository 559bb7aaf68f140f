#pragma once

#include <chrono>
#include <string>

#include "daemon/daemon_state.h"
#include "http/http_message.h"

namespace zanli::runner {

inline constexpr std::size_t MAX_PROMPT_BYTES = 8 * 1024;
// Each prompt costs a request on the user's key: the phone gets one in per this much time.
inline constexpr std::chrono::seconds PROMPT_INTERVAL{2};

// A prompt typed on the phone, handed to the app as the command file "ask:<text>". The file is
// renamed into place so the app never reads half a command; while a command the app has not
// taken yet is there, the console counts as busy (409), without waiting. A prompt within
// PROMPT_INTERVAL of the last one handed over is refused (429).
HttpResponse answer_ask(DaemonContext& context, const std::string& body);

}  // namespace zanli::runner
