#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_http_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zanli::test {

// One HTTP answer as it came over the wire.
struct Reply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  bool has_header(const std::string& name) const;  // name without regard to case
  std::string header(const std::string& name) const;
};

// A fake service's answer: status, body, type and an optional delay before it.
ScriptedResponse scripted(int status, std::string body,
                          std::string content_type = "application/json",
                          std::chrono::milliseconds delay = std::chrono::milliseconds(0));

// Parses the first answer in raw bytes (status line, headers, Content-Length body).
Reply parse_reply(const std::string& raw);

// Sends raw bytes on a fresh connection and reads until the daemon closes it (or the time-out).
std::string exchange_raw(int port, const std::string& raw,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A whole request with "Connection: close".
Reply send_request(int port, const std::string& method, const std::string& target,
                   const std::string& body = "",
                   const std::vector<std::string>& extra_headers = {});

// A connected loopback socket, closed when destroyed.
class Connection {
 public:
  explicit Connection(int port, std::uint8_t source_host = 1);  // from 127.0.0.<source_host>
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  int fd() const { return fd_; }
  bool send_all(const std::string& bytes) const;
  // Reads until `done(received)` holds, the peer closes or the time-out.
  std::string receive_until(bool (*done)(const std::string&), std::chrono::milliseconds timeout);
  // True when the peer closes within the time-out.
  bool closed_within(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

// A complete answer (headers and Content-Length body) is in the bytes.
bool holds_whole_reply(const std::string& raw);

// The real daemon on a free loopback port, with its own app folder, web directory
// (<app>/www, so the settings file is <app>/settings.json), tmp folder and fake service addresses.
class Daemon {
 public:
  struct Setup {
    std::map<std::string, std::string> www_files{{"index.html", "<html>index</html>"}};
    std::string settings_text;               // written when not empty
    std::map<std::string, std::string> env;  // on top of the safe defaults
    std::vector<std::string> extra_args;
  };

  Daemon();
  explicit Daemon(Setup setup);
  ~Daemon();

  int port() const { return port_; }
  RunningProgram& program() { return *program_; }
  const TempDir& root() const { return root_; }
  std::string www_dir() const { return root_.file("app/www"); }
  std::string settings_path() const { return root_.file("app/settings.json"); }
  std::string tmp_dir() const { return root_.file("tmp"); }
  std::string app_dir() const { return root_.file("app"); }

  Reply get(const std::string& target) { return send_request(port_, "GET", target); }
  Reply post(const std::string& target, const std::string& body) {
    return send_request(port_, "POST", target, body, {"Content-Type: application/json"});
  }

 private:
  TempDir root_;
  int port_ = 0;
  std::unique_ptr<RunningProgram> program_;
};

std::string read_text(const std::string& path);

}  // namespace zanli::test
