#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "http/http_server.h"

namespace zanli::runner {

// One thread for the requests that wait on the network for many seconds (model listing, key
// check, update check and install), so that the handling thread keeps answering everything else.
// It takes one request at a time and queues none: a request that comes while it is busy is the
// caller's to refuse.
class SlowWorker {
 public:
  explicit SlowWorker(RequestHandler handler);
  ~SlowWorker();  // waits for the request it is answering
  SlowWorker(const SlowWorker&) = delete;
  SlowWorker& operator=(const SlowWorker&) = delete;

  // Takes the request (moving it out) when idle; false, leaving it untouched, when busy.
  bool try_take(PendingRequest& pending);

 private:
  void run();

  RequestHandler handler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<PendingRequest> waiting_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace zanli::runner
