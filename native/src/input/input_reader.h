#pragma once

#include <atomic>

#include "channel/channel.h"
#include "device/button_code.h"
#include "input/input_event.h"

namespace zanli {

struct InputReaderOptions {
  RecordLayout layout = RecordLayout::platform();
  // Tests end the reader through this; on the console it runs for the life of the process.
  const std::atomic<bool>* stop = nullptr;
};

// The input thread's body: opens /dev/input/event0..9 (under the sysroot) non-blocking, turns
// their events into buttons and sends them. Returns at once when no device opens.
void input_reader(Sender<ButtonCode> sender, const InputReaderOptions& options = {});

}  // namespace zanli
