#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zanli::test {

struct RecordedRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  std::string header(const std::string& lower_name) const;
  std::string path() const;   // target without the query
  std::string query() const;  // after '?', empty if none
};

struct ScriptedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // wait before answering (time-out tests)
  bool unannounced_length = false;     // no Content-Length: the body ends with the connection
};

// A small HTTP/1.1 server on 127.0.0.1 for tests: it records every request and answers from a
// script (first matching path prefix, in order; each scripted answer is used once unless
// `repeat` is set), or with the fallback answer. One connection at a time, Connection: close.
class FakeHttpServer {
 public:
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:PORT"

  // Answers requests whose path starts with path_prefix ("" matches all).
  void on(const std::string& path_prefix, ScriptedResponse response, bool repeat = false);
  // A handler that computes the answer from the request.
  void on(const std::string& path_prefix,
          std::function<ScriptedResponse(const RecordedRequest&)> handler);
  void set_fallback(ScriptedResponse response);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Waits until at least n requests arrived (false on time-out).
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  struct Rule {
    std::string prefix;
    std::function<ScriptedResponse(const RecordedRequest&)> handler;
    bool repeat;
    bool used = false;
  };
  void serve();
  void handle(int fd);
  ScriptedResponse answer_for(const RecordedRequest& request);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Rule> rules_;
  ScriptedResponse fallback_{404,  "{\"error\":\"not scripted\"}", "application/json", {}, {},
                             false};
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace zanli::test
