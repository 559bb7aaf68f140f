/*
 * Keeps the in-memory transcript and the saved conversation in step: each helper that finishes an
 * entry pushes it onto state.messages and at once passes its index to save_chat_entry. Each
 * entry's said_bytes marks how much of its text later requests send back as history: 0 for app
 * notes and streams still growing, the answer's own length when a stop note follows it, npos for a
 * plain finished answer. send_prompt is the single path out to the model. It appends the user
 * entry first, so the chat job's copy of the transcript already ends with the new prompt.
 */
#include "conversation/conversation_state.h"

#include <utility>

#include "conversation/answer_stream.h"
#include "conversation/network_check.h"
#include "conversation/saved_chat.h"
#include "jobs/jobs.h"
#include "state/app_state.h"
#include "state/settings_hook.h"
#include "text/utf8.h"

namespace zanli {

void append_message(AppState& state, std::string role, std::string content) {
  state.messages.push_back({std::move(role), std::move(content)});
  save_chat_entry(state, state.messages.size() - 1);
}

void append_app_note(AppState& state, std::string content) {
  state.messages.push_back({"assistant", std::move(content), 0});
  save_chat_entry(state, state.messages.size() - 1);
}

void note_settings_not_saved(AppState& state) {
  append_app_note(state, std::string(SETTINGS_SAVE_FAILED_NOTE));
  state.scroll_offset = 0;
}

void forget_unanswered_prompt(AppState& state, const std::string& prompt) {
  for (auto entry = state.messages.rbegin(); entry != state.messages.rend(); ++entry) {
    // Entries whose said() is already empty are skipped, so repeated calls never mark the same
    // entry twice.
    if (entry->role == "user" && entry->content == prompt && !entry->said().empty()) {
      entry->said_bytes = 0;
      // Turns the reverse iterator into a forward index: with 3 entries, a match at rbegin gives 3
      // - 0 - 1 = 2.
      save_unsent_mark(state, static_cast<std::size_t>(state.messages.rend() - entry) - 1);
      return;
    }
  }
}

void append_answer(AppState& state, std::string answer, const std::string& note) {
  if (note.empty()) {
    append_message(state, "assistant", std::move(answer));
    return;
  }
  // Byte count of the answer before the note, so "Hi" plus a note is stored as "Hi\n\n<note>" with
  // said_bytes 2.
  const std::size_t said = answer.size();
  answer += (answer.empty() ? "" : "\n\n") + note;
  state.messages.push_back({"assistant", std::move(answer), said});
  save_chat_entry(state, state.messages.size() - 1);
}

std::size_t start_streamed_answer(AppState& state) {
  // Nothing of it goes back to the model until it is finished.
  state.messages.push_back({"assistant", "", 0});
  return state.messages.size() - 1;
}

void finish_streamed_answer(AppState& state, std::size_t entry, std::string answer,
                            const std::string& note) {
  // An index past the end means the transcript was replaced or cleared while streaming; the answer
  // is dropped.
  if (entry >= state.messages.size()) return;
  ChatMessage& message = state.messages[entry];
  // npos lets the whole answer count as history; with a note only the answer's bytes count.
  message.said_bytes = note.empty() ? std::string::npos : answer.size();
  if (!note.empty()) answer += (answer.empty() ? "" : "\n\n") + note;
  message.content = std::move(answer);
  save_chat_entry(state, entry);
}

std::string shorten_answer(std::string text) {
  if (text.size() <= MAX_ANSWER_BYTES) return text;
  // A 70000-byte answer is cut to the longest prefix of at most 65536 bytes that ends on a whole
  // character, then gets the note.
  text.resize(utf8_prefix(text, MAX_ANSWER_BYTES).size());
  text += "\n\n";
  text += ANSWER_SHORTENED_NOTE;
  return text;
}

void send_prompt(AppState& state, std::string text) {
  // A held prompt leaves the running stream and the transcript as they were.
  if (hold_prompt_while_offline(state, text)) return;
  stop_answer_stream(state);
  append_message(state, "user", text);
  ChatJobInput input;
  input.settings = state.settings;
  input.transcript = state.messages;
  input.prompt = text;
  input.healed_model = state.channels.healed_model.sender();
  input.stream = ++state.last_stream_id;
  input.pieces = state.channels.answer_pieces.sender();
  // text is moved only here, after the transcript copy and input.prompt have used it.
  state.answer_stream = AnswerStream{input.stream, std::move(text), input.stop};
  start_chat_job(state.jobs, std::move(input), state.channels.chat.sender());
  state.screen = Screen::Chat;
  state.thinking = true;
}

}  // namespace zanli
