/*
 * Moves a streamed answer from its job into the transcript and into speech. Pieces are appended to
 * an entry made at the first piece; finishing replaces that text with the job's final result, and
 * stopping ends the request and closes the entry with the stopped line. Finishing and stopping
 * clear state.answer_stream before anything else, so later pieces of that stream are dropped.
 */
#include "conversation/answer_stream.h"

#include <utility>

#include "chat/stream_reply.h"
#include "conversation/answer_speech.h"
#include "conversation/conversation_state.h"
#include "state/app_state.h"
#include "text/utf8.h"

namespace zanli {

namespace {

bool is_current(const AppState& state, std::uint64_t stream) {
  return state.answer_stream && state.answer_stream->id == stream;
}

// The entry of the current stream, or null when the transcript no longer holds it (cleared).
ChatMessage* growing_entry(AppState& state) {
  const AnswerStream& stream = *state.answer_stream;
  if (!stream.shown || stream.entry >= state.messages.size()) return nullptr;
  return &state.messages[stream.entry];
}

}  // namespace

void apply_answer_piece(AppState& state, AnswerPiece piece) {
  if (!is_current(state, piece.stream)) return;
  AnswerStream& stream = *state.answer_stream;
  // The first piece creates the entry, ends the thinking state, resets scroll_offset and starts
  // the speech.
  if (!stream.shown) {
    stream.shown = true;
    stream.entry = start_streamed_answer(state);
    state.thinking = false;
    state.scroll_offset = 0;
    begin_answer_speech(state);
  }
  ChatMessage* entry = growing_entry(state);
  if (entry == nullptr) return;
  // The rest past the cap would be cut when the answer is finished anyway.
  if (entry->content.size() >= MAX_ANSWER_BYTES) return;
  entry->content += piece.text;
  update_answer_speech(state, entry->content, false);
}

bool finish_answer_stream(AppState& state, ChatResult& result) {
  if (!is_current(state, result.stream)) return false;
  const AnswerStream stream = std::move(*state.answer_stream);
  state.answer_stream.reset();
  // A stream that never showed text returns true without touching the transcript.
  if (!stream.shown) return true;
  state.thinking = false;
  if (stream.entry < state.messages.size()) {
    // The entry gets the result's whole text, shortened, rather than the pieces gathered so far.
    // Speech is told the answer is complete.
    std::string answer = shorten_answer(result.text);
    update_answer_speech(state, answer, true);
    finish_streamed_answer(state, stream.entry, std::move(answer), result.note);
  }
  return true;
}

bool stop_answer_stream(AppState& state) {
  if (!state.answer_stream) return false;
  AnswerStream stream = std::move(*state.answer_stream);
  state.answer_stream.reset();
  stream.stop->store(true);
  state.thinking = false;
  if (stream.shown && stream.entry < state.messages.size()) {
    std::string answer = trim_copy(state.messages[stream.entry].content);
    finish_streamed_answer(state, stream.entry, shorten_answer(std::move(answer)),
                           std::string(STREAM_STOPPED_LINE));
  } else {
    // With no entry yet, the prompt is forgotten and an empty answer carrying only the stopped
    // line is appended.
    forget_unanswered_prompt(state, stream.prompt);
    append_answer(state, "", std::string(STREAM_STOPPED_LINE));
  }
  // What is playing plays on; nothing more of this answer is read aloud.
  end_answer_speech(state);
  return true;
}

}  // namespace zanli
