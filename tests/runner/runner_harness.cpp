/*
 * Provides the helpers the runner tests share: it launches the runner binary as a Daemon in a
 * temporary root, talks to it over loopback, and parses raw HTTP replies. A Daemon writes the web
 * files and settings, points outside services at a closed port through its environment, starts the
 * program, and blocks on one status request before returning. Connection wraps a socket with sends
 * and time-bounded reads. parse_reply and holds_whole_reply turn the bytes read into a Reply,
 * whose header lookups ignore case.
 */
#include "runner/runner_harness.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/loopback_socket.h"

namespace zanli::test {
namespace {

std::string lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower on a negative char value is
  // undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

ScriptedResponse scripted(int status, std::string body, std::string content_type,
                          std::chrono::milliseconds delay) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  response.content_type = std::move(content_type);
  response.delay = delay;
  return response;
}

// Compares lower-cased names, so "content-type" finds "Content-Type".
bool Reply::has_header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return true;
  }
  return false;
}

// The first matching header wins. An absent header gives an empty string, so tests that must tell
// absent from empty use has_header.
std::string Reply::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return value;
  }
  return {};
}

// Without the blank line that ends the head, the default Reply is returned untouched.
Reply parse_reply(const std::string& raw) {
  Reply reply;
  const auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return reply;
  std::istringstream head(raw.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  // The status is read from characters 9 to 11 of the status line, e.g. "HTTP/1.1 200 OK" gives
  // "200". The 12-character minimum is exactly "HTTP/1.1 200".
  if (line.size() >= 12) reply.status = std::atoi(line.substr(9, 3).c_str());
  while (std::getline(head, line)) {
    // getline splits on '\n' only, so the '\r' of each CRLF is stripped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers.emplace_back(line.substr(0, colon), value);
  }
  const std::string length = reply.header("Content-Length");
  // Without Content-Length everything after the head counts as body. With it, substr clamps, so a
  // short read gives a truncated body rather than an error.
  const std::size_t body_size =
      length.empty() ? raw.size() - head_end - 4 : std::strtoul(length.c_str(), nullptr, 10);
  reply.body = raw.substr(head_end + 4, body_size);
  return reply;
}

// Reports whether raw holds a complete reply. A missing Content-Length counts as an empty body, so
// the reply is complete once the head has arrived. With the head ending at 40 and Content-Length
// 18, it needs 40 + 4 + 18 = 62 bytes.
bool holds_whole_reply(const std::string& raw) {
  const auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  const Reply reply = parse_reply(raw);
  const std::string length = reply.header("Content-Length");
  const std::size_t body_size = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
  return raw.size() >= head_end + 4 + body_size;
}

Connection::Connection(int port, std::uint8_t source_host)
    : fd_(connect_loopback(port, source_host)) {
  // Throws so that no test ever works with a socket that failed to connect.
  if (fd_ < 0) throw std::runtime_error("connect failed");
}

Connection::~Connection() {
  if (fd_ >= 0) ::close(fd_);
}

bool Connection::send_all(const std::string& bytes) const {
  return test::send_all(fd_, bytes);
}

// Stops when done accepts the bytes so far, the peer closes, recv fails, or poll times out. It
// returns whatever arrived. The remaining time is recomputed on each pass, so the total wait stays
// within timeout. With done null it runs until close or timeout.
std::string Connection::receive_until(bool (*done)(const std::string&),
                                      std::chrono::milliseconds timeout) {
  std::string received;
  const auto until = std::chrono::steady_clock::now() + timeout;
  char chunk[16384];
  while (!(done && done(received))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd poll_fd{fd_, POLLIN, 0};
    if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    received.append(chunk, static_cast<std::size_t>(n));
  }
  return received;
}

// Reads and discards data until recv reports a close or an error, which gives true. It gives false
// if the deadline passes while the socket is still open.
bool Connection::closed_within(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  char chunk[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd poll_fd{fd_, POLLIN, 0};
    if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) return false;
    if (::recv(fd_, chunk, sizeof chunk, 0) <= 0) return true;
  }
}

// Makes a one-shot exchange on a fresh connection. A failed send gives an empty string, which
// parse_reply turns into a default Reply.
std::string exchange_raw(int port, const std::string& raw, std::chrono::milliseconds timeout) {
  Connection connection(port);
  if (!connection.send_all(raw)) return {};
  return connection.receive_until(nullptr, timeout);
}

Reply send_request(int port, const std::string& method, const std::string& target,
                   const std::string& body, const std::vector<std::string>& extra_headers) {
  // Connection: close is always sent, so the server closes after answering and receive_until
  // returns at once.
  std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& header : extra_headers) raw += header + "\r\n";
  // Every POST gets a Content-Length, even an empty one, which gets "Content-Length: 0".
  if (!body.empty() || method == "POST") {
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  raw += "\r\n" + body;
  return parse_reply(exchange_raw(port, raw));
}

// A missing or unreadable file gives an empty string rather than an error.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

Daemon::Daemon() : Daemon(Setup{}) {}

Daemon::Daemon(Setup setup) {
  std::filesystem::create_directories(www_dir());
  std::filesystem::create_directories(tmp_dir());
  std::filesystem::create_directories(app_dir() + "/bin");
  for (const auto& [name, content] : setup.www_files) root_.write("app/www/" + name, content);
  // Settings are written only when given, so a default Daemon starts with no settings file.
  if (!setup.settings_text.empty()) root_.write("app/settings.json", setup.settings_text);

  // Nothing reaches a real service: every address points at a closed loopback port unless the
  // test names its own fake.
  std::map<std::string, std::string> env{
      {"ZANLI_TMP_DIR", tmp_dir()},
      {"ZANLI_APP_DIR", app_dir()},
      {"ZANLI_SYSROOT", root_.file("sysroot")},
      {"ZANLI_UPDATE_SERVER", "http://127.0.0.1:1"},
      {"ZANLI_GEMINI_API_ROOT", "http://127.0.0.1:1"},
      {"ZANLI_OPENAI_BASE_URL", "http://127.0.0.1:1/v1"},
  };
  // Entries in setup.env replace the defaults of the same name or add new ones.
  for (const auto& [name, value] : setup.env) env[name] = value;

  // Builds the command line for a given port, with setup.extra_args after the fixed flags.
  const auto args_for = [&](int port) {
    std::vector<std::string> args{"--port", std::to_string(port), "--www-dir", www_dir()};
    args.insert(args.end(), setup.extra_args.begin(), setup.extra_args.end());
    return args;
  };
  program_ = start_listening_program(ZANLI_RUNNER_BIN, args_for, env, root_.path(), port_);
  // When the child is not listening on the expected port, the throw carries its output and error
  // output so the failure explains itself.
  if (!listening_ports(program_->pid()).contains(port_)) {
    throw std::runtime_error("daemon did not start: " + program_->output() +
                             program_->error_output());
  }
  // The port opens before the settings are loaded; the first answer means the daemon is ready.
  send_request(port_, "GET", "/api/status");
}

Daemon::~Daemon() = default;

}  // namespace zanli::test
