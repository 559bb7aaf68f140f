/*
 * Runs a background thread that accepts one loopback connection at a time, records its request
 * line, then writes the next scripted answer's status head and its steps with their delays,
 * parking at HOLD markers until the test calls release(). A release counter and a count of holds
 * passed, both checked under mutex_, pair each release with one hold across all answers, so a
 * release given early lets a later hold through at once. Destruction sets stopping_, wakes any
 * hold, shuts the listener and joins the thread before closing it.
 */
#include "support/paced_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_socket.h"

namespace zanli::test {

namespace {

// Reads the request head and its Content-Length body; returns the request line.
std::string read_request(int fd) {
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  for (;;) {
    // Done once the head, its four-byte blank line and Content-Length body bytes are in; head_end
    // 100 with length 20 needs 124 bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
    pollfd p{fd, POLLIN, 0};
    // Five seconds of silence, end of stream or a read error also end reading, with whatever
    // arrived so far.
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    // The head is searched only until it is first found; names are lower-cased on a copy so the
    // header matches in any case.
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      std::string head = data.substr(0, head_end);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const std::size_t at = head.find("content-length:"); at != std::string::npos) {
        // 15 is the length of "content-length:"; stoul skips the space after it and stops at the
        // CR.
        length = std::stoul(head.substr(at + 15));
      }
    }
  }
  // Only the request line is kept; the body is read just to drain it.
  return data.substr(0, data.find("\r\n"));
}

}  // namespace

PacedServer::PacedServer(std::vector<PacedAnswer> answers) : answers_(std::move(answers)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listen_fd_, 8);
  socklen_t size = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  // The address was bound with port 0, so the kernel chose the port and getsockname reads it back.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

PacedServer::~PacedServer() {
  stopping_ = true;
  // stopping_ is already set, so a thread parked at a HOLD sees its wait predicate true and moves
  // on.
  release();
  ::shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  ::close(listen_fd_);
}

std::string PacedServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::size_t PacedServer::request_count() const {
  std::lock_guard lock(mutex_);
  return request_lines_.size();
}

std::vector<std::string> PacedServer::request_lines() const {
  std::lock_guard lock(mutex_);
  return request_lines_;
}

void PacedServer::release() {
  std::lock_guard lock(mutex_);
  ++releases_;
  released_.notify_all();
}

std::size_t PacedServer::steps_written() const {
  return steps_written_.load();
}

void PacedServer::serve() {
  std::size_t served = 0;
  std::size_t holds_passed = 0;
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms poll lets the loop notice stopping_ soon after it is set.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::string line = read_request(fd);
    {
      std::lock_guard lock(mutex_);
      request_lines_.push_back(line);
    }
    // Beyond the last scripted answer the last one repeats.
    const PacedAnswer& paced = answers_[std::min(served++, answers_.size() - 1)];
    send_all(fd, "HTTP/1.1 " + std::to_string(paced.status) +
                     " X\r\nContent-Type: " + paced.content_type + "\r\nConnection: close\r\n\r\n");
    bool ended = false;
    for (const PacedStep& step : paced.steps) {
      // This compares string contents with the marker, not pointers.
      if (step.bytes == HOLD) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return releases_ > holds_passed || stopping_; });
        ++holds_passed;
        continue;
      }
      // Waits in small slices, so that a server being destroyed ends at once.
      const auto until = std::chrono::steady_clock::now() + step.wait;
      while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (stopping_ || !send_all(fd, step.bytes)) {
        ended = true;
        break;
      }
      ++steps_written_;
    }
    // Hang applies only when every step was written; a failed send or a stop skips straight to
    // closing.
    if (!ended && paced.end == PacedEnd::Hang) {
      while (!stopping_) {
        pollfd peer{fd, POLLIN, 0};
        // The client going away ends the wait too.
        if (::poll(&peer, 1, 20) > 0) {
          char byte;
          // A read of zero or an error means the client closed its side.
          if (::read(fd, &byte, 1) <= 0) break;
        }
      }
    }
    if (paced.end == PacedEnd::Reset) {
      // Lingering on with a zero time makes the close below send RST instead of a normal FIN.
      linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(fd);
  }
}

}  // namespace zanli::test
