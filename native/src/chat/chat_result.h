#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "provider/error_cause.h"

namespace zanli {

// What a chat job sends back to the run loop, once.
struct ChatResult {
  bool ok = false;
  std::string text;  // the answer (trimmed) or a failure text meant for the user
  // With an answer: the app's line on why the model stopped early or declined (then text may be
  // empty). Shown under the answer, never spoken or sent back to the model.
  std::string note;
  // With a failure: what went wrong, so the run loop adds only advice that fits (the key tip
  // after key problems) and the auto-heal repairs only a missing model.
  ErrorCause cause = ErrorCause::Other;
  // The prompt this result answers, so the run loop can keep a prompt that got no answer out of
  // the history of later requests. Set by the chat job.
  std::string prompt;
  // The answer stream this result ends (ChatJobInput::stream). Set by the chat job.
  std::uint64_t stream = 0;

  static ChatResult answer(std::string t) { return {true, std::move(t), {}, {}, {}, 0}; }
  static ChatResult answer(std::string t, std::string n) {
    return {true, std::move(t), std::move(n), {}, {}, 0};
  }
  static ChatResult failure(std::string t, ErrorCause c = ErrorCause::Other) {
    return {false, std::move(t), {}, c, {}, 0};
  }
  // Whether the model said anything: a failure, a declined prompt or a blank answer did not.
  bool answered() const { return ok && !text.empty(); }
  bool operator==(const ChatResult&) const = default;
};

// A new piece of answer text of a chat job, sent as it arrives; the job's ChatResult comes after
// its last piece.
struct AnswerPiece {
  std::uint64_t stream = 0;
  std::string text;
  bool operator==(const AnswerPiece&) const = default;
};

// A chat job repaired a retired model name. The run loop applies it to the settings current at
// that moment and saves them; the job itself never writes the settings file.
struct HealedModel {
  std::string model;
  bool operator==(const HealedModel&) const = default;
};

}  // namespace zanli
