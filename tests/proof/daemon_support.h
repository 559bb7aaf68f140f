#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace zanli::test {

// The real daemon on a free loopback port: web directory <root>/app/www with an index page,
// settings file <root>/app/settings.json, every service address on a closed port.
class ProofDaemon {
 public:
  explicit ProofDaemon(const TempDir& root, const std::string& extra_env_name = "",
                       const std::string& extra_env_value = "");
  int port() const { return port_; }
  RunningProgram& program() { return *program_; }
  std::string settings_path() const { return root_.file("app/settings.json"); }
  // Resident set in kB.
  long resident_kb() const;
  long peak_resident_kb() const;  // the most resident memory so far

 private:
  long status_kb(const std::string& field) const;
  const TempDir& root_;
  int port_ = 0;
  std::unique_ptr<RunningProgram> program_;
};

// One answer as read off the wire.
struct WireReply {
  int status = 0;  // 0: no answer (connection closed or time-out)
  std::string head, body;
};

// Sends raw bytes on a fresh connection and reads one whole answer (Content-Length body).
WireReply send_raw(int port, const std::string& raw,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A whole request with "Connection: close".
WireReply request(int port, const std::string& method, const std::string& target,
                  const std::string& body = "");

// A connected loopback socket, closed when destroyed.
class Socket {
 public:
  explicit Socket(int port, std::uint8_t source_host = 1);  // from 127.0.0.<source_host>
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes) const;
  // True when the peer has closed the connection (a read sees the end), without waiting.
  bool closed_by_peer() const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace zanli::test
