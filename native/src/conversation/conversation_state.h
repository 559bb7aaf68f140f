#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zanli {

struct AppState;

// Each function that adds a finished entry also hands it to the saved conversation
// (conversation/saved_chat.h).

// Pushes one transcript entry at the end. Callers that add an answer, an error or a notice also
// reset scroll_offset so the newest entry is visible.
void append_message(AppState& state, std::string role, std::string content);
// An "assistant" entry the app wrote itself (a failure, a notice): shown, never sent to the model.
void append_app_note(AppState& state, std::string content);
// The app's note that a change of settings could not be saved (SETTINGS_SAVE_FAILED_NOTE).
void note_settings_not_saved(AppState& state);
// Keeps a prompt that got no answer (a failure, a declined prompt, a blank answer) out of the
// history of later requests: the newest "user" entry with this text that still counts.
void forget_unanswered_prompt(AppState& state, const std::string& prompt);
// The model's answer with the app's stop line under it; only the answer goes back as history.
void append_answer(AppState& state, std::string answer, const std::string& note);

// The entry a streamed answer grows in, added at the end while its text is still coming; its
// index is returned. It is sent as history only once finished.
std::size_t start_streamed_answer(AppState& state);
// The streamed answer's entry made final: the answer (what was shown) with the app's stop line
// under it, like append_answer.
void finish_streamed_answer(AppState& state, std::size_t entry, std::string answer,
                            const std::string& note);

// An answer longer than this is more than anyone scrolls through on the console; the rest is
// dropped and the note says so.
inline constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024;
inline constexpr std::string_view ANSWER_SHORTENED_NOTE = "(answer shortened)";
// The answer as kept in the transcript: cut after MAX_ANSWER_BYTES (at a character boundary)
// with the note on a line of its own.
std::string shorten_answer(std::string text);

// The one way a prompt reaches the model: adds the "user" entry, starts a chat job with copies
// of the transcript and settings, shows the chat and sets thinking until the answer's first text
// arrives. An answer still streaming is stopped first: one answer grows at a time. Where the
// firmware may leave Wi-Fi off and it is, the prompt is held instead (hold_prompt_while_offline).
void send_prompt(AppState& state, std::string text);

}  // namespace zanli
