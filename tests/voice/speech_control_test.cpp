#include "voice/speech_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zanli {
namespace {

// A shell leading its own process group, with a background child in that group.
pid_t start_group_leader() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sh", "sh", "-c", "sleep 60 & sleep 60; wait", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also from the parent, so the group exists before the test uses it
  return pid;
}

// Waits for the child; returns the signal that ended it (0 on time-out or normal exit).
int wait_for_signal(pid_t pid, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

bool group_alive(pid_t group) {
  return ::kill(-group, 0) == 0;
}

void end_group(pid_t group) {
  ::kill(-group, SIGKILL);
  wait_for_signal(group);
}

TEST(StopSpeech, KillsRecordedGroupsOnlyAndMakesJobsStale) {
  SpeechControl control;
  control.speaking_flag = true;
  const std::uint64_t generation = current_speech_generation(control);
  const pid_t speech = start_group_leader();
  const pid_t other = start_group_leader();  // e.g. a chat request's curl
  ASSERT_GE(record_speech_group(control, generation, speech), 0);
  EXPECT_TRUE(speech_is_current(control, generation));

  stop_speech(control);

  EXPECT_FALSE(control.speaking_flag);
  EXPECT_FALSE(speech_is_current(control, generation));
  EXPECT_EQ(wait_for_signal(speech), SIGKILL);
  // The background child of the killed shell went with its group.
  for (int i = 0; i < 500 && group_alive(speech); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(group_alive(speech));
  EXPECT_TRUE(group_alive(other));
  end_group(other);
}

TEST(StopSpeech, ProgramRecordedAfterTheStopIsKilledAtOnce) {
  SpeechControl control;
  const std::uint64_t generation = current_speech_generation(control);
  stop_speech(control);  // the stop crossed the job's last check
  const pid_t late = start_group_leader();
  EXPECT_EQ(record_speech_group(control, generation, late), -1);
  EXPECT_EQ(wait_for_signal(late), SIGKILL);
  for (const auto& slot : control.process_groups) EXPECT_EQ(slot.load(), 0);
}

TEST(StopSpeech, ReleasedSlotIsNotKilledAgainAndFullTableRefusesToRun) {
  SpeechControl control;
  const std::uint64_t generation = current_speech_generation(control);
  for (auto& slot : control.process_groups) slot = 999999;  // every slot taken
  const pid_t extra = start_group_leader();
  EXPECT_EQ(record_speech_group(control, generation, extra), -1);
  EXPECT_EQ(wait_for_signal(extra), SIGKILL);

  for (auto& slot : control.process_groups) slot = 0;
  const pid_t finished = start_group_leader();
  const int slot = record_speech_group(control, generation, finished);
  ASSERT_GE(slot, 0);
  release_speech_group(control, slot);
  stop_speech(control);
  // A kill from the stop was sent before it returned, and a shell killed that way ends by
  // SIGKILL whatever comes after; only an untouched one ends by this SIGTERM.
  ::kill(-finished, SIGTERM);
  EXPECT_EQ(wait_for_signal(finished), SIGTERM);
}

}  // namespace
}  // namespace zanli
