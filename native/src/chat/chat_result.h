#pragma once

#include <string>
#include <utility>

namespace zanli {

// What a chat job sends back to the run loop, once.
struct ChatResult {
  bool ok = false;
  std::string text;  // the answer (trimmed) or a failure text meant for the user
  // With an answer: the app's line on why the model stopped early or declined (then text may be
  // empty). Shown under the answer, never spoken or sent back to the model.
  std::string note;

  static ChatResult answer(std::string t) { return {true, std::move(t), {}}; }
  static ChatResult answer(std::string t, std::string n) {
    return {true, std::move(t), std::move(n)};
  }
  static ChatResult failure(std::string t) { return {false, std::move(t), {}}; }
  bool operator==(const ChatResult&) const = default;
};

// A chat job repaired a retired model name. The run loop applies it to the settings current at
// that moment and saves them; the job itself never writes the settings file.
struct HealedModel {
  std::string model;
  bool operator==(const HealedModel&) const = default;
};

}  // namespace zanli
