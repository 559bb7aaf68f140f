/*
 * Runs an HTTP/1.1 server on a loopback port chosen by the system; it records every request and
 * answers from rules the test registers. The constructor binds and starts serve() on its own
 * thread, and serve handles one connection at a time to completion before it accepts the next.
 * Requests are appended under mutex_ and arrived_ is notified, so wait_for_requests can block
 * until a given count is reached. An answer comes from the first rule, in registration order,
 * whose prefix matches the path, with one-shot rules spent after one use, and otherwise from the
 * fallback; every response closes the connection.
 */
#include "support/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "support/loopback_socket.h"

namespace zanli::test {
namespace {

std::string lower(std::string text) {
  // Casting to unsigned char keeps tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      // Any status not listed gets this generic phrase.
      return "Status";
  }
}

}  // namespace

std::string RecordedRequest::header(const std::string& lower_name) const {
  // The name must already be lowercase, as handle stores header names lowercased; a missing header
  // gives an empty string.
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

std::string RecordedRequest::path() const {
  // Without a '?' find returns npos and the whole target is the path.
  return target.substr(0, target.find('?'));
}

std::string RecordedRequest::query() const {
  const auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

FakeHttpServer::FakeHttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeHttpServer::~FakeHttpServer() {
  // Set before the shutdown so that serve's loop sees it on its next poll and exits.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Joined before the listening socket is closed, so serve never polls a closed descriptor.
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

std::string FakeHttpServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpServer::on(const std::string& path_prefix, ScriptedResponse response, bool repeat) {
  std::lock_guard lock(mutex_);
  // The response is captured by copy, so the handler returns the same answer every time it is
  // picked.
  rules_.push_back({path_prefix, [response](const RecordedRequest&) { return response; }, repeat});
}

void FakeHttpServer::on(const std::string& path_prefix,
                        std::function<ScriptedResponse(const RecordedRequest&)> handler) {
  std::lock_guard lock(mutex_);
  // Handler rules always repeat.
  rules_.push_back({path_prefix, std::move(handler), true});
}

void FakeHttpServer::set_fallback(ScriptedResponse response) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(response);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool FakeHttpServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns false if fewer than n requests have arrived when the timeout ends.
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

ScriptedResponse FakeHttpServer::answer_for(const RecordedRequest& request) {
  std::function<ScriptedResponse(const RecordedRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    for (auto& rule : rules_) {
      // rfind with position 0 tests that the path starts with the prefix; spent one-shot rules are
      // skipped.
      if (rule.used || request.path().rfind(rule.prefix, 0) != 0) continue;
      if (!rule.repeat) rule.used = true;
      handler = rule.handler;
      break;
    }
    if (!handler) return fallback_;
  }
  // The handler runs after the lock is released, so other threads can read the recorded requests
  // meanwhile.
  return handler(request);
}

void FakeHttpServer::serve() {
  while (!stopping_) {
    pollfd pfd{listen_fd_, POLLIN, 0};
    // The 100 ms timeout makes the loop recheck stopping_ even when no client connects.
    if (::poll(&pfd, 1, 100) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are served one by one, so a delayed response holds back every later client.
    handle(fd);
    ::close(fd);
  }
}

void FakeHttpServer::handle(int fd) {
  std::string data;
  char buffer[65536];
  auto read_more = [&]() {
    pollfd pfd{fd, POLLIN, 0};
    // Each read waits at most 5 seconds; a timeout or a closed peer ends the request.
    if (::poll(&pfd, 1, 5000) <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t header_end;
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    // A connection closed before the blank line ends without any answer or record.
    if (!read_more()) return;
  }
  RecordedRequest request;
  const std::string head = data.substr(0, header_end);
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const auto sp1 = request_line.find(' ');
  const auto sp2 = request_line.find(' ', sp1 + 1);
  request.method = request_line.substr(0, sp1);
  request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    const std::string line = head.substr(pos, next - pos);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // Only leading spaces are trimmed; a repeated header keeps its last value.
      value.erase(0, value.find_first_not_of(' '));
      request.headers[lower(line.substr(0, colon))] = value;
    }
    pos = next + 2;
  }
  // What remains after the blank line is the start of the body.
  data.erase(0, header_end + 4);
  if (lower(request.header("expect")) == "100-continue") {
    // The interim response tells a client waiting for it to send the body.
    send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  const std::string length_text = request.header("content-length");
  const std::size_t length = length_text.empty() ? 0 : std::stoul(length_text);
  while (data.size() < length) {
    // A body cut short is recorded with what did arrive; bytes beyond the length are dropped.
    if (!read_more()) break;
  }
  request.body = data.substr(0, length);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  // Notified after the lock is released, so waiters can take it at once.
  arrived_.notify_all();

  const ScriptedResponse response = answer_for(request);
  if (response.delay.count() > 0) {
    const auto until = std::chrono::steady_clock::now() + response.delay;
    // Sleeping in 10 ms steps lets the destructor cut a long delay short.
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string out =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
  out += "Content-Type: " + response.content_type + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // Without Content-Length the client can only find the body's end when the connection closes.
  if (!response.unannounced_length) {
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  out += response.body;
  send_all(fd, out);
}

}  // namespace zanli::test
