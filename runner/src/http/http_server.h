#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http/http_message.h"

namespace zanli::runner {

// What a server on a 1 GB console needs so that no client can exhaust it.
struct ServerLimits {
  std::size_t max_body_bytes = 1024 * 1024;  // larger: 413, without reading it
  std::size_t max_header_bytes = 8 * 1024;   // request line and headers; larger: 431
  // An idle keep-alive connection, or one that trickles its request line and headers, is closed
  // when they have not arrived in time; the body then gets its own allowance, enough for the
  // largest body over a weak Wi-Fi.
  std::chrono::milliseconds header_timeout{15'000};
  std::chrono::milliseconds body_timeout{10'000};
  std::chrono::milliseconds write_timeout{30'000};
  // Beyond this many open connections the server stops accepting; newcomers wait in the
  // listening backlog until a connection ends or times out.
  std::size_t max_connections = 64;
  // Open connections from one address; past it a newcomer is answered 503 and closed.
  std::size_t max_connections_per_address = 8;
};

// A whole request on its way to the handling thread, with the way back to its connection.
struct PendingRequest {
  HttpRequest request;
  std::function<void(HttpResponse)> answer;
};

// Requests in the order in which they arrived complete.
class RequestQueue {
 public:
  void push(PendingRequest pending);
  PendingRequest pop();  // waits for the next one

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PendingRequest> waiting_;
};

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

// An answer serialised once, for answers whose bytes stay the same for many requests.
struct PreparedAnswer {
  HttpResponse response;
  // The whole answer as sent to any request but HEAD on a kept-alive HTTP/1.1 connection.
  std::string keep_alive_bytes;
};
using SharedAnswer = std::shared_ptr<const PreparedAnswer>;

SharedAnswer prepare_answer(HttpResponse response);

// Sees each request on the connection thread first and answers those that need neither the
// handling thread nor any waiting for other threads or the network; null sends the request on
// to the queue.
using QuickAnswerer = std::function<SharedAnswer(const HttpRequest&)>;

// Sees each request and answers it, now or later from another thread, through its `answer`.
using RequestDispatcher = std::function<void(PendingRequest)>;

// The handler's answer; one that throws answers 500 instead of ending the daemon.
HttpResponse answer_safely(const RequestHandler& handler, const HttpRequest& request);

// Takes one request at a time from the queue and hands it to the dispatcher, forever; the
// calling thread is the daemon's handling thread.
[[noreturn]] void serve_requests(RequestQueue& queue, const RequestDispatcher& dispatch);

// The connection side: accepts on an already listening socket and parses requests on its own
// thread, answering there those the quick answerer takes and handing every other whole request
// to the queue.
class HttpServer {
 public:
  HttpServer(int listening_fd, RequestQueue& queue, ServerLimits limits = {},
             QuickAnswerer quick = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  struct Core;  // the accepting side, shared with its connections

 private:
  std::shared_ptr<Core> core_;
};

// The same parsing, limits and answer writing without a socket: the raw bytes of one request
// in, the raw answer out; empty when the bytes are not a whole request yet.
std::string answer_raw_request(std::string_view bytes, const RequestHandler& handler,
                               const ServerLimits& limits = {});

}  // namespace zanli::runner
