#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zanli::test {

// One event of Gemini's streamGenerateContent (text is put into the JSON as it is), with its
// finish reason when given.
inline std::string gemini_event(std::string_view text, std::string_view finish = "") {
  std::string data = R"({"candidates":[{"content":{"parts":[{"text":")" + std::string(text) +
                     R"("}],"role":"model"})";
  if (!finish.empty()) data += R"(,"finishReason":")" + std::string(finish) + "\"";
  return "data: " + data + R"(,"index":0}]})" + "\r\n\r\n";
}

// One step of a paced answer: wait, then write these bytes.
struct PacedStep {
  std::chrono::milliseconds wait{0};
  std::string bytes;
};

// How a paced answer ends once its steps are written.
enum class PacedEnd {
  Close,  // the body ends with the connection (no Content-Length), as a finished stream does
  Reset,  // the connection is dropped (RST) without a proper end
  Hang,   // the connection stays open, silent, until the server is destroyed
};

struct PacedAnswer {
  int status = 200;
  std::string content_type = "text/event-stream";
  std::vector<PacedStep> steps;
  PacedEnd end = PacedEnd::Close;
};

// An HTTP/1.1 server on 127.0.0.1 that writes each answer step by step, as a streaming service
// sends its events. Answers are taken in order, one per request (the last one repeats). The test
// can hold a step back until it lets it go (release), to look at what arrived before it.
class PacedServer {
 public:
  explicit PacedServer(std::vector<PacedAnswer> answers);
  ~PacedServer();
  PacedServer(const PacedServer&) = delete;
  PacedServer& operator=(const PacedServer&) = delete;

  std::string base_url() const;
  std::size_t request_count() const;
  std::vector<std::string> request_lines() const;  // "POST /path?query HTTP/1.1"
  // Steps whose bytes are this marker are not written: the server waits there until release().
  static constexpr const char* HOLD = "\x01hold";
  void release();
  // How many steps of all answers were written so far.
  std::size_t steps_written() const;

 private:
  void serve();

  std::vector<PacedAnswer> answers_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::size_t releases_ = 0;
  std::vector<std::string> request_lines_;
  std::atomic<std::size_t> steps_written_{0};
  std::thread thread_;
};

}  // namespace zanli::test
