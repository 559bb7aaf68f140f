#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "channel/channel.h"
#include "device/button_code.h"
#include "input/input_event.h"

namespace zanli {

struct InputReaderOptions {
  RecordLayout layout = RecordLayout::platform();
  // Tests end the reader through this; on the console it runs for the life of the process.
  const std::atomic<bool>* stop = nullptr;
  // How the reader waits after a pass that found nothing. The input thread keeps its own clock
  // rather than the run loop's: sleep_for waits the whole time, resuming after a signal.
  std::function<void(std::chrono::nanoseconds)> idle_sleep = [](std::chrono::nanoseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// The input thread's body: opens /dev/input/event0..9 (under the sysroot) non-blocking, turns
// their events into buttons and sends them. Returns at once when no device opens.
void input_reader(Sender<ButtonCode> sender, const InputReaderOptions& options = {});

}  // namespace zanli
