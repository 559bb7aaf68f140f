#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "channel/wakeup.h"

namespace zanli {

// Shared between the run loop and speech jobs: the only memory the app's threads share.
// speaking_flag is true while speech plays. Every speech job takes a generation number at its
// start and goes on only while that number is current, so an old job whose player was just
// killed cannot play on after a newer job set the flag again. Each job runs its programs in
// process groups recorded here, so stopping speech ends only what speech started.
struct SpeechControl {
  SpeechControl() = default;
  explicit SpeechControl(std::shared_ptr<const Wakeup> loop_wakeup)
      : wakeup(std::move(loop_wakeup)) {}

  std::atomic<bool> speaking_flag{false};
  std::atomic<std::uint64_t> generation{0};
  // Process groups of programs that speech jobs are running now (0: free slot).
  std::array<std::atomic<pid_t>, 16> process_groups{};
  // Speech jobs started (by the run loop) and ended (by the jobs): while they differ a job runs.
  std::atomic<std::uint64_t> jobs_started{0};
  std::atomic<std::uint64_t> jobs_ended{0};
  // Signalled when a speech job changes speaking_flag, so the loop redraws (may be null).
  std::shared_ptr<const Wakeup> wakeup;
  // Jobs prepare their audio at once but play one at a time, in the order they were started:
  // a job plays when next_to_play reaches its place (see SpeechTicket).
  std::mutex turn_mutex;
  std::condition_variable turn_changed;
  std::uint64_t next_to_play = 0;  // guarded by turn_mutex
};

// What a speech job takes when it is started: the generation it goes on under and its place in
// the playing order (places are numbered by jobs_started, so no two jobs share one).
struct SpeechTicket {
  std::uint64_t generation = 0;
  std::uint64_t place = 0;
};

// A speech job sets or clears speaking_flag through this and wakes the run loop.
void set_speaking_flag(SpeechControl& control, bool speaking);

// Clears speaking_flag, makes every running speech job stale and kills the programs they run,
// then waits (up to a second) until those programs have exited, so that speech started next
// has the speaker to itself. The next job started plays first.
void stop_speech(SpeechControl& control);

// The number a new speech job takes (read by the run loop right after stop_speech, so a stop
// that comes before the job's thread runs still ends it).
std::uint64_t current_speech_generation(const SpeechControl& control);

// True while no stop_speech happened since the job took its generation.
bool speech_is_current(const SpeechControl& control, std::uint64_t generation);

// Counts a new speech job as started and gives it the current generation and the next place
// (taken by the run loop right after stop_speech, like the generation).
SpeechTicket take_speech_ticket(SpeechControl& control);
// Waits until the job may play: every job started before it has finished. False (at once) when
// the job is stale.
bool wait_for_speech_turn(SpeechControl& control, const SpeechTicket& ticket);
// The job has finished playing (or had nothing to play): the next job may play.
void end_speech_turn(SpeechControl& control, const SpeechTicket& ticket);
// True when a job was started after this one (it may still be preparing its audio).
bool later_speech_started(const SpeechControl& control, const SpeechTicket& ticket);

// Records a running speech program's process group in a free slot. Returns the slot, or -1
// when the program had to be killed at once: speech was stopped meanwhile (the job's check
// and stop_speech's sweep can cross), or every slot is taken.
int record_speech_group(SpeechControl& control, std::uint64_t generation, pid_t group);
void release_speech_group(SpeechControl& control, int slot);

}  // namespace zanli
