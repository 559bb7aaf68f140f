#pragma once

#include <string>

namespace zanli {

struct AppState;

// Pushes one transcript entry at the end. Callers that add an answer, an error or a notice also
// reset scroll_offset so the newest entry is visible.
void append_message(AppState& state, std::string role, std::string content);
// An "assistant" entry the app wrote itself (a failure, a notice): shown, never sent to the model.
void append_app_note(AppState& state, std::string content);
// The model's answer with the app's stop line under it; only the answer goes back as history.
void append_answer(AppState& state, std::string answer, const std::string& note);

// The one way a prompt reaches the model: adds the "user" entry, starts a chat job with copies
// of the transcript and settings, shows the chat and sets thinking until the answer arrives.
void send_prompt(AppState& state, std::string text);

}  // namespace zanli
