/*
 * Opens the console's event devices and, on each readiness call, reads a batch of fixed-size
 * records. Each record is decoded with one ButtonDecoder shared by all devices, and each resulting
 * button is sent. fds_ and paths_ are parallel and indexed like descriptors(). A device that has
 * gone keeps its slot as -1, so the caller's indices stay valid.
 */
#include "input/input_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "config/overrides.h"
#include "device/firmware_manners.h"

namespace zanli {

namespace {
constexpr int DEVICE_COUNT = 10;
constexpr std::size_t RECORDS_PER_READ = 16;
}  // namespace

InputReader::InputReader(Sender<ButtonCode> sender, RecordLayout layout)
    : sender_(std::move(sender)),
      layout_(layout),
      buffer_(layout.size * RECORDS_PER_READ),
      decoder_(chosen_manners().menu_on_release) {
  for (int n = 0; n < DEVICE_COUNT; ++n) {
    const std::string path = sysroot_path("/dev/input/event" + std::to_string(n));
    // Not grabbed: the firmware keeps seeing the same buttons (volume, power).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing device gets no slot, so device numbers and vector indices can differ.
    if (fd < 0) continue;
    std::printf("[Input] Opened input device: %s\n", path.c_str());
    fds_.push_back(fd);
    paths_.push_back(path);
  }
  if (fds_.empty()) std::puts("[Input] No /dev/input/event* devices found.");
  std::fflush(stdout);
}

InputReader::~InputReader() {
  for (const int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

bool InputReader::any_open() const {
  return std::any_of(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; });
}

void InputReader::read_device(std::size_t index) {
  if (index >= fds_.size() || fds_[index] < 0) return;
  ssize_t got = 0;
  // A read interrupted by a signal (EINTR) is retried. EAGAIN returns, and any other error or a
  // zero-length read closes the device.
  do {
    got = ::read(fds_[index], buffer_.data(), buffer_.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno == EAGAIN) return;  // woken for nothing
  if (got <= 0) {
    std::printf("[Input] Input device gone: %s\n", paths_[index].c_str());
    std::fflush(stdout);
    ::close(fds_[index]);
    fds_[index] = -1;
    return;
  }
  // A trailing partial record is dropped.
  const std::size_t records = static_cast<std::size_t>(got) / layout_.size;
  for (std::size_t i = 0; i < records; ++i) {
    const std::string_view record(buffer_.data() + i * layout_.size, layout_.size);
    if (auto button = decoder_.handle(decode_record(record, layout_))) sender_.send(*button);
  }
}

}  // namespace zanli
