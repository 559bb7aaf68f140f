#pragma once

#include <chrono>
#include <functional>

namespace zanli {

using Instant = std::chrono::steady_clock::time_point;

// Where the run loop takes the time from and how it waits. Tests put a fake clock here so time
// rules (MENU guard, dictation and speech limits, linked return, pacing) run without waiting.
struct AppClock {
  std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };
  // Sleeps the whole duration, resuming after signals.
  std::function<void(std::chrono::nanoseconds)> sleep = sleep_resuming;

  static void sleep_resuming(std::chrono::nanoseconds duration);
};

// Seconds between two instants, with the fraction (for animations).
inline double seconds_between(Instant from, Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace zanli
