#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "channel/wakeup.h"

namespace zanli {

namespace channel_detail {
template <class T>
struct Queue {
  std::mutex mutex;  // guards only the queue itself, never app state
  std::deque<T> items;
  std::shared_ptr<const Wakeup> wakeup;  // signalled after each send; may be null
};
}  // namespace channel_detail

// The sending end of a channel: cheap to copy, safe to use from any thread. A send never blocks
// and never fails while the receiving side lives (the run loop keeps its channels for the run).
template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::Queue<T>> queue) : queue_(std::move(queue)) {}

  void send(T value) const {
    if (!queue_) return;
    {
      std::lock_guard lock(queue_->mutex);
      queue_->items.push_back(std::move(value));
    }
    // After the push: a loop woken by this finds the value.
    if (queue_->wakeup) queue_->wakeup->signal();
  }

 private:
  std::shared_ptr<channel_detail::Queue<T>> queue_;
};

// An unbounded multi-producer queue owned by the run loop, which polls it without blocking. A
// channel given a wakeup signals it on every send, so a loop waiting for events sees the value.
template <class T>
class Channel {
 public:
  explicit Channel(std::shared_ptr<const Wakeup> wakeup = nullptr)
      : queue_(std::make_shared<channel_detail::Queue<T>>()) {
    queue_->wakeup = std::move(wakeup);
  }

  Sender<T> sender() const { return Sender<T>(queue_); }

  // The oldest queued value, or nothing when the queue is empty.
  std::optional<T> try_receive() {
    std::lock_guard lock(queue_->mutex);
    if (queue_->items.empty()) return std::nullopt;
    T value = std::move(queue_->items.front());
    queue_->items.pop_front();
    return value;
  }

  bool has_pending() const {
    std::lock_guard lock(queue_->mutex);
    return !queue_->items.empty();
  }

 private:
  std::shared_ptr<channel_detail::Queue<T>> queue_;
};

}  // namespace zanli
