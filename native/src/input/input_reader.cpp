#include "input/input_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/overrides.h"

namespace zanli {

namespace {

constexpr int DEVICE_COUNT = 10;
constexpr std::size_t RECORDS_PER_READ = 16;
constexpr auto IDLE_SLEEP = std::chrono::milliseconds(16);

// An open device, closed when the reader ends.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&&) = delete;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void input_reader(Sender<ButtonCode> sender, const InputReaderOptions& options) {
  std::vector<UniqueFd> devices;
  for (int n = 0; n < DEVICE_COUNT; ++n) {
    const std::string path = sysroot_path("/dev/input/event" + std::to_string(n));
    // Not grabbed: the firmware keeps seeing the same buttons (volume, power).
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    std::printf("[Input] Opened input device: %s\n", path.c_str());
    std::fflush(stdout);
    devices.push_back(std::move(fd));
  }
  if (devices.empty()) {
    std::puts("[Input] No /dev/input/event* devices found.");
    std::fflush(stdout);
    return;
  }

  const RecordLayout layout = options.layout;
  std::vector<char> buffer(layout.size * RECORDS_PER_READ);
  ButtonDecoder decoder;
  while (!options.stop || !options.stop->load()) {
    bool delivered = false;
    for (const UniqueFd& fd : devices) {
      // Errors, EAGAIN and a vanished device read as "nothing this pass"; the descriptor stays.
      const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
      if (got < static_cast<ssize_t>(layout.size)) continue;
      delivered = true;
      const std::size_t records = static_cast<std::size_t>(got) / layout.size;
      for (std::size_t i = 0; i < records; ++i) {
        const std::string_view record(buffer.data() + i * layout.size, layout.size);
        if (auto button = decoder.handle(decode_record(record, layout))) sender.send(*button);
      }
    }
    if (!delivered) options.idle_sleep(IDLE_SLEEP);
  }
}

}  // namespace zanli
