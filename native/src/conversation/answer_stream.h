#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chat/chat_result.h"
#include "state/answer_records.h"

namespace zanli {

struct AppState;

// Adds a piece of the current stream's answer to its entry (making the entry at the first piece);
// pieces of a stream that was stopped or finished are dropped.
void apply_answer_piece(AppState& state, AnswerPiece piece);

// The job's result for a streamed answer: finishes the entry (or, before any text, shows the
// result as a whole answer would be). False when the result is not the current stream's (it was
// stopped, and its result comes too late to change anything).
bool finish_answer_stream(AppState& state, ChatResult& result);

// Stops the current stream: its request is ended, the text so far stays with the stopped line
// and nothing more is added. False when no answer is streaming.
bool stop_answer_stream(AppState& state);

}  // namespace zanli
