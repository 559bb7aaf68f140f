#include "state/clock.h"

#include <thread>

namespace zanli {

void AppClock::sleep_resuming(std::chrono::nanoseconds duration) {
  // sleep_until on the steady clock picks up where it left off when a signal interrupts it.
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

}  // namespace zanli
