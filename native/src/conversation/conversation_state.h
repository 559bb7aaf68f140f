#pragma once

#include <string>

namespace zanli {

struct AppState;

// Pushes one transcript entry at the end. Callers that add an answer, an error or a notice also
// reset scroll_offset so the newest entry is visible.
void append_message(AppState& state, std::string role, std::string content);

// The one way a prompt reaches the model: adds the "user" entry, starts a chat job with copies
// of the transcript and settings, shows the chat and sets thinking until the answer arrives.
void send_prompt(AppState& state, std::string text);

}  // namespace zanli
