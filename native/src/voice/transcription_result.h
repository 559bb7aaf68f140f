#pragma once

#include <string>
#include <utility>

namespace zanli {

// What a transcription job sends back to the run loop, once.
struct TranscriptionResult {
  bool ok = false;
  std::string text;  // the recognised text or the error

  static TranscriptionResult recognised(std::string t) { return {true, std::move(t)}; }
  static TranscriptionResult failure(std::string t) { return {false, std::move(t)}; }
  bool operator==(const TranscriptionResult&) const = default;
};

}  // namespace zanli
