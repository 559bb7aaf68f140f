#pragma once

#include <string>
#include <utility>

namespace zanli {

// What a chat job sends back to the run loop, once.
struct ChatResult {
  bool ok = false;
  std::string text;  // the answer (trimmed) or a failure text meant for the user

  static ChatResult answer(std::string t) { return {true, std::move(t)}; }
  static ChatResult failure(std::string t) { return {false, std::move(t)}; }
  bool operator==(const ChatResult&) const = default;
};

// A chat job repaired a retired model name. The run loop applies it to the settings current at
// that moment and saves them; the job itself never writes the settings file.
struct HealedModel {
  std::string model;
  bool operator==(const HealedModel&) const = default;
};

}  // namespace zanli
