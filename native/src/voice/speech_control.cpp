#include "voice/speech_control.h"

#include <signal.h>

namespace zanli {

void stop_speech(SpeechControl& control) {
  control.speaking_flag.store(false, std::memory_order_release);
  // Advance first, then sweep: a job that records its group after the sweep sees the new
  // number (record_speech_group) and kills the group itself.
  control.generation.fetch_add(1);
  for (auto& slot : control.process_groups) {
    const pid_t group = slot.load();
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

std::uint64_t current_speech_generation(const SpeechControl& control) {
  return control.generation.load();
}

bool speech_is_current(const SpeechControl& control, std::uint64_t generation) {
  return control.generation.load() == generation;
}

int record_speech_group(SpeechControl& control, std::uint64_t generation, pid_t group) {
  int recorded = -1;
  for (std::size_t i = 0; i < control.process_groups.size(); ++i) {
    pid_t expected = 0;
    if (control.process_groups[i].compare_exchange_strong(expected, group)) {
      recorded = static_cast<int>(i);
      break;
    }
  }
  // An unrecorded program could not be stopped, so it is not let run.
  if (recorded < 0 || !speech_is_current(control, generation)) {
    ::kill(-group, SIGKILL);
    if (recorded >= 0) release_speech_group(control, recorded);
    return -1;
  }
  return recorded;
}

void release_speech_group(SpeechControl& control, int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= control.process_groups.size()) return;
  control.process_groups[static_cast<std::size_t>(slot)].store(0);
}

}  // namespace zanli
