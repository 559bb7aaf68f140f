#include "conversation/answer_speech.h"

#include <array>

#include "jobs/jobs.h"
#include "state/app_state.h"
#include "voice/speech_text.h"

namespace zanli {

namespace {

bool is_space_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Sentence ends of the languages the app speaks, in UTF-8; those of CJK need no space after.
constexpr std::array<std::string_view, 3> LATIN_ENDS = {".", "!", "?"};
constexpr std::array<std::string_view, 4> WIDE_ENDS = {"\u2026", "\u3002", "\uFF01", "\uFF1F"};

// One part plays while the next is made ready (downloaded and converted), so that it starts
// when the one before ends; what comes later waits and goes out with the part after.
constexpr std::uint64_t PARTS_UNDER_WAY = 2;

bool parts_under_way_full(const SpeechControl& speech) {
  return speech.jobs_started.load() - speech.jobs_ended.load() >= PARTS_UNDER_WAY;
}

}  // namespace

std::size_t spoken_sentences_end(std::string_view text, std::size_t from) {
  std::size_t end = from;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\n') {
      end = i + 1;
      continue;
    }
    for (const std::string_view mark : LATIN_ENDS) {
      if (text.compare(i, mark.size(), mark) == 0 && i + 1 < text.size() &&
          is_space_byte(text[i + 1])) {
        end = i + 1;
      }
    }
    for (const std::string_view mark : WIDE_ENDS) {
      if (text.compare(i, mark.size(), mark) == 0) end = i + mark.size();
    }
  }
  return end;
}

void begin_answer_speech(AppState& state) {
  state.answer_speech = AnswerSpeech{};
  state.answer_speech.active = state.settings.voice_output;
}

void update_answer_speech(AppState& state, std::string_view text, bool complete) {
  AnswerSpeech& speech = state.answer_speech;
  if (!speech.active) return;
  // Sentences are found in the words that will be said, not in the markdown: a code block's
  // lines or a table's bars never end a part, and the code is said to be omitted once.
  speech.text = clean_for_speech(text);
  speech.complete = complete;
  speech.spoken = std::min(speech.spoken, speech.text.size());
  continue_answer_speech(state);
}

void continue_answer_speech(AppState& state) {
  AnswerSpeech& speech = state.answer_speech;
  if (!speech.active) return;
  // Stopped by the user, by switching voice output off or by the time limit: all of it ends.
  if (speech.started && !speech_is_current(*state.speech, speech.generation)) {
    end_answer_speech(state);
    return;
  }
  if (speech.started && parts_under_way_full(*state.speech)) return;
  const std::size_t end =
      speech.complete ? speech.text.size() : spoken_sentences_end(speech.text, speech.spoken);
  if (end > speech.spoken) {
    if (!speech.started) {
      // The answer before this one stops where it is, as a new answer always did.
      stop_speech(*state.speech);
      speech.generation = current_speech_generation(*state.speech);
      speech.started = true;
      state.speech_started_at = state.now();
    }
    start_speech_job(state.jobs, speech.text.substr(speech.spoken, end - speech.spoken),
                     state.settings.voice_lang, state.speech);
    speech.spoken = end;
  }
  if (speech.complete && speech.spoken == speech.text.size()) end_answer_speech(state);
}

void end_answer_speech(AppState& state) {
  state.answer_speech = AnswerSpeech{};
}

}  // namespace zanli
