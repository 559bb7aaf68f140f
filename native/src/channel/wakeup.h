#pragma once

namespace zanli {

// Wakes the run loop from another thread: an eventfd that the loop's poll() watches. A signal
// adds to a counter, so any number of signals before the loop looks is one wake-up.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // -1 when the descriptor could not be made; then signals do nothing and the loop looks for
  // results on its own clock.
  int fd() const { return fd_; }
  void signal() const;
  // Resets the counter after a wake-up, before the loop looks at what woke it.
  void drain() const;

 private:
  int fd_;
};

}  // namespace zanli
