#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zanli {

namespace channel_detail {
template <class T>
struct Queue {
  std::mutex mutex;  // guards only the queue itself, never app state
  std::deque<T> items;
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
    std::lock_guard lock(queue_->mutex);
    queue_->items.push_back(std::move(value));
  }

 private:
  std::shared_ptr<channel_detail::Queue<T>> queue_;
};

// An unbounded multi-producer queue owned by the run loop, which polls it without blocking.
template <class T>
class Channel {
 public:
  Channel() : queue_(std::make_shared<channel_detail::Queue<T>>()) {}

  Sender<T> sender() const { return Sender<T>(queue_); }

  // The oldest queued value, or nothing when the queue is empty.
  std::optional<T> try_receive() {
    std::lock_guard lock(queue_->mutex);
    if (queue_->items.empty()) return std::nullopt;
    T value = std::move(queue_->items.front());
    queue_->items.pop_front();
    return value;
  }

 private:
  std::shared_ptr<channel_detail::Queue<T>> queue_;
};

}  // namespace zanli
