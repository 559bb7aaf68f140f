#include "voice/speech_control.h"

#include <signal.h>

#include <chrono>
#include <thread>
#include <tuple>

namespace zanli {
namespace {

// A killed program is gone within milliseconds; this only bounds a frame if one is not.
constexpr std::chrono::milliseconds STOPPED_PROGRAMS_WAIT{1000};

}  // namespace

void stop_speech(SpeechControl& control) {
  control.speaking_flag.store(false, std::memory_order_release);
  // Advance first, then sweep: a job that records its group after the sweep sees the new
  // number (record_speech_group) and kills the group itself.
  control.generation.fetch_add(1);
  {
    // Jobs waiting for their turn are stale now and stop waiting; the next job plays first.
    const std::lock_guard lock(control.turn_mutex);
    control.next_to_play = control.jobs_started.load();
  }
  control.turn_changed.notify_all();
  std::array<pid_t, std::tuple_size_v<decltype(control.process_groups)>> killed{};
  for (std::size_t i = 0; i < control.process_groups.size(); ++i) {
    const pid_t group = control.process_groups[i].load();
    if (group > 0 && ::kill(-group, SIGKILL) == 0) killed[i] = group;
  }
  // A killed player holds the speaker (or its pipe) until it has exited; speech started right
  // after this would play beside its tail. Each job frees its slot once its program is reaped.
  const auto deadline = std::chrono::steady_clock::now() + STOPPED_PROGRAMS_WAIT;
  for (std::size_t i = 0; i < killed.size(); ++i) {
    while (killed[i] != 0 && control.process_groups[i].load() == killed[i] &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void set_speaking_flag(SpeechControl& control, bool speaking) {
  control.speaking_flag.store(speaking);
  if (control.wakeup) control.wakeup->signal();
}

std::uint64_t current_speech_generation(const SpeechControl& control) {
  return control.generation.load();
}

bool speech_is_current(const SpeechControl& control, std::uint64_t generation) {
  return control.generation.load() == generation;
}

SpeechTicket take_speech_ticket(SpeechControl& control) {
  const std::uint64_t generation = current_speech_generation(control);
  return {generation, control.jobs_started.fetch_add(1)};
}

bool wait_for_speech_turn(SpeechControl& control, const SpeechTicket& ticket) {
  std::unique_lock lock(control.turn_mutex);
  control.turn_changed.wait(lock, [&] {
    return control.next_to_play == ticket.place || !speech_is_current(control, ticket.generation);
  });
  return speech_is_current(control, ticket.generation);
}

void end_speech_turn(SpeechControl& control, const SpeechTicket& ticket) {
  {
    // After a stop the order starts again past every stale place, so a stale job changes nothing.
    const std::lock_guard lock(control.turn_mutex);
    if (control.next_to_play != ticket.place) return;
    control.next_to_play = ticket.place + 1;
  }
  control.turn_changed.notify_all();
}

bool later_speech_started(const SpeechControl& control, const SpeechTicket& ticket) {
  return control.jobs_started.load() > ticket.place + 1;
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
