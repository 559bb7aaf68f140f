#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "device/button_code.h"
#include "input/input_event.h"

namespace zanli {

// The console's input devices, read on the run loop's thread whenever its poll() reports that
// one of them has events: /dev/input/event0..9 (under the sysroot), opened non-blocking, their
// events turned into buttons and sent over the input channel.
class InputReader {
 public:
  // Opens every device there is and prints a line for each, or one line when there is none.
  explicit InputReader(Sender<ButtonCode> sender, RecordLayout layout = RecordLayout::platform());
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // The open devices' descriptors, in opening order; -1 for a device that has gone.
  const std::vector<int>& descriptors() const { return fds_; }
  bool any_open() const;

  // Reads up to 16 records from device `index` and sends the buttons they mean. A device that
  // reports an error or the end of its data has gone (unplugged): it is closed, so the loop's
  // poll() does not keep waking for it.
  void read_device(std::size_t index);

 private:
  Sender<ButtonCode> sender_;
  RecordLayout layout_;
  std::vector<int> fds_;
  std::vector<std::string> paths_;
  std::vector<char> buffer_;
  ButtonDecoder decoder_;
};

}  // namespace zanli
