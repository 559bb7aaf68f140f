/*
 * Waits on the steady clock, so changes to the wall clock neither stretch nor cut the wait; the
 * final try comes after the deadline.
 */
#include "support/wait.h"

#include <thread>

namespace zanli::test {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  return condition();
}

}  // namespace zanli::test
