#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/answer_records.h"

namespace zanli {

struct AppState;

// Where the complete sentences of text end, looking from `from`: just after the last sentence
// end (".", "!", "?" and the like followed by white space, or a line break), or `from` when no
// sentence has ended there yet.
std::size_t spoken_sentences_end(std::string_view text, std::size_t from);

// Starts reading a new answer aloud (voice output on): any earlier speech ends at its first part.
void begin_answer_speech(AppState& state);
// The answer grew or ended; with complete the rest of it is spoken even without a sentence end.
void update_answer_speech(AppState& state, std::string_view text, bool complete);
// Hands the next part to speech while the part before still plays (it is made ready meanwhile
// and played after it), at most one part ahead. Run every frame.
void continue_answer_speech(AppState& state);
// Nothing more of this answer is spoken (what plays now plays on).
void end_answer_speech(AppState& state);

}  // namespace zanli
