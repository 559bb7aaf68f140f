#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "voice/speech_control.h"
#include "voice/speech_process.h"

namespace zanli {
namespace {

pid_t wait_for_recorded_group(const SpeechControl& control) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& slot : control.process_groups) {
      if (const pid_t group = slot.load(); group > 0) return group;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

// The next answer's player opens the speaker right after the stop: the stopped job's player
// must be gone by then, not merely sent its signal. Repeated, as the gap is a matter of
// scheduling.
TEST(StopSpeechWaits, TheStoppedJobsProgramHasExitedWhenTheStopReturns) {
  SpeechControl control;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    const std::uint64_t generation = current_speech_generation(control);
    std::thread job([&] {
      (void)run_speech_tool(control, generation, "sh", {"-c", "exec sleep 30"});
    });
    const pid_t player = wait_for_recorded_group(control);
    ASSERT_GT(player, 0);
    stop_speech(control);
    errno = 0;
    EXPECT_EQ(::kill(player, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    job.join();
  }
}

}  // namespace
}  // namespace zanli
