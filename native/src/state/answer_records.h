#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zanli {

// The answer being written by the chat job now. Its text grows as the transcript entry `entry`
// from the first piece on; until then the thinking bubble shows.
struct AnswerStream {
  std::uint64_t id = 0;
  std::string prompt;
  std::shared_ptr<std::atomic<bool>> stop;  // shared with the job: set to end its request
  bool shown = false;                       // the entry exists
  std::size_t entry = 0;
  bool operator==(const AnswerStream&) const = default;
};

// An answer read aloud while it is written: each part is spoken once what comes before it has
// been, so the parts follow in order, none twice and none left out.
struct AnswerSpeech {
  bool active = false;
  bool started = false;          // the first part went to speech
  std::uint64_t generation = 0;  // the speech generation of the first part: a stop ends it all
  std::string text;              // the answer so far
  std::size_t spoken = 0;        // bytes of text handed to speech
  bool complete = false;         // the answer has ended: the rest goes out whatever its end
  bool operator==(const AnswerSpeech&) const = default;
};

}  // namespace zanli
