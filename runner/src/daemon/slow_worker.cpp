#include "daemon/slow_worker.h"

namespace zanli::runner {

SlowWorker::SlowWorker(RequestHandler handler)
    : handler_(std::move(handler)), thread_([this] { run(); }) {}

SlowWorker::~SlowWorker() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool SlowWorker::try_take(PendingRequest& pending) {
  {
    std::lock_guard guard(mutex_);
    if (busy_ || stopping_) return false;
    busy_ = true;
    waiting_.emplace(std::move(pending));
  }
  wake_.notify_one();
  return true;
}

void SlowWorker::run() {
  while (true) {
    PendingRequest pending;
    {
      std::unique_lock guard(mutex_);
      wake_.wait(guard, [this] { return waiting_.has_value() || stopping_; });
      if (!waiting_) return;
      pending = std::move(*waiting_);
      waiting_.reset();
    }
    HttpResponse answer = answer_safely(handler_, pending.request);
    {
      // Idle before the answer leaves: a client that asks again as soon as it has the answer
      // must not find the worker still busy.
      std::lock_guard guard(mutex_);
      busy_ = false;
    }
    pending.answer(std::move(answer));
  }
}

}  // namespace zanli::runner
