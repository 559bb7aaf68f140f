// The app ends without joining its job threads: one may still be reading the overrides or the
// console's description while the process runs its exit handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "config/overrides.h"
#include "device/consoles.h"

namespace zanli {
namespace {

// 0: the reader waits; 1: read now; 2: read what was expected; 3: read something else.
std::atomic<int> stage{0};

void read_like_a_job() {
  while (stage.load() != 1) std::this_thread::yield();
  std::string read = tmp_path("zanli_voice.wav");
  const DeviceDescription& device = chosen_device();
  for (const MixerSetting& setting : device.microphone.by_number) read += "|" + setting.control;
  for (const KeyMapping& key : device.keys) read += "|" + std::to_string(key.key);
  const bool expected = read.starts_with(std::string(std::getenv("ZANLI_TMP_DIR")) + "/") &&
                        !device.microphone.by_number.empty() && !device.keys.empty();
  stage.store(expected ? 2 : 3);
}

// Registered before the objects exist, so it runs after their destructors would have.
void let_the_job_read() {
  stage.store(1);
  while (stage.load() == 1) std::this_thread::yield();
  if (stage.load() != 2) std::_Exit(3);
}

TEST(AppExit, WhatJobsReadOutlivesTheExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(let_the_job_read);
        // Longer than a string keeps inside itself: a destroyed one would free memory.
        ::setenv("ZANLI_TMP_DIR", "/tmp/a-folder-whose-name-does-not-fit-in-a-short-string", 1);
        (void)overrides();
        choose_device(brick_description());
        (void)smart_pro_description();
        std::thread(read_like_a_job).detach();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zanli
