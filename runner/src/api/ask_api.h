#pragma once

#include <chrono>
#include <string>

#include "http/http_message.h"

namespace zanli::runner {

inline constexpr std::size_t MAX_PROMPT_BYTES = 8 * 1024;

// A prompt typed on the phone, handed to the app as the command file "ask:<text>". The file is
// renamed into place so the app never reads half a command; a command the app has not taken
// yet is waited for, up to `wait_for_app`, and then the console counts as busy (409).
HttpResponse answer_ask(const std::string& body,
                        std::chrono::milliseconds wait_for_app = std::chrono::seconds(1));

}  // namespace zanli::runner
