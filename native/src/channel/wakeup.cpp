#include "channel/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zanli {

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wakeup::~Wakeup() {
  if (fd_ >= 0) ::close(fd_);
}

void Wakeup::signal() const {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter (never in practice) already means "wake up"; nothing else can fail here.
  (void)!::write(fd_, &one, sizeof one);
}

void Wakeup::drain() const {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  (void)!::read(fd_, &count, sizeof count);
}

}  // namespace zanli
