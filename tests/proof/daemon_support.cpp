#include "proof/daemon_support.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "files/files.h"
#include "support/loopback_socket.h"

namespace zanli::test {

ProofDaemon::ProofDaemon(const TempDir& root, const std::string& extra_env_name,
                         const std::string& extra_env_value)
    : root_(root) {
  root.write("app/www/index.html", "<html>index</html>");
  root.write("app/bin/.keep", "");
  root.write("tmp/.keep", "");
  std::map<std::string, std::string> env{
      {"ZANLI_TMP_DIR", root.file("tmp")},
      {"ZANLI_APP_DIR", root.file("app")},
      {"ZANLI_SYSROOT", root.file("sysroot")},
      {"ZANLI_UPDATE_SERVER", "http://127.0.0.1:1"},
      {"ZANLI_GEMINI_API_ROOT", "http://127.0.0.1:1"},
      {"ZANLI_OPENAI_BASE_URL", "http://127.0.0.1:1/v1"},
  };
  // An empty name adds nothing; a name already in the map has its value replaced.
  if (!extra_env_name.empty()) env[extra_env_name] = extra_env_value;
  // The port is not known here, so the command line is built from whatever port the starter passes
  // in.
  const auto args_for = [&root](int port) {
    return std::vector<std::string>{"--port", std::to_string(port), "--www-dir",
                                    root.file("app/www")};
  };
  program_ = start_listening_program(ZANLI_RUNNER_BIN, args_for, env, root.path(), port_);
  // The port opens before the settings are loaded; the first answer means they are.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (request(port_, "GET", "/api/status").status != 200) {
    // Stops waiting after 60 s, or sooner if the process has exited or no longer listens on the
    // port.
    if (std::chrono::steady_clock::now() > end || !program_->running() ||
        !listening_ports(program_->pid()).contains(port_)) {
      throw std::runtime_error("daemon did not start: " + program_->output() +
                               program_->error_output());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

long ProofDaemon::status_kb(const std::string& field) const {
  // A status line reads like "VmRSS:    1234 kB". strtol skips the spaces and stops at " kB",
  // which gives 1234. A missing file or field yields 0.
  const auto status = read_file("/proc/" + std::to_string(program_->pid()) + "/status");
  if (!status) return 0;
  const auto at = status->find(field + ":");
  return at == std::string::npos
             ? 0
             : std::strtol(status->c_str() + at + field.size() + 1, nullptr, 10);
}

long ProofDaemon::resident_kb() const {
  return status_kb("VmRSS");
}

long ProofDaemon::peak_resident_kb() const {
  return status_kb("VmHWM");
}

Socket::Socket(int port, std::uint8_t source_host) : fd_(connect_loopback(port, source_host)) {}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

bool Socket::send(const std::string& bytes) const {
  return send_all(fd_, bytes);
}

bool Socket::closed_by_peer() const {
  pollfd p{fd_, POLLIN, 0};
  // A zero timeout means the call never blocks; with nothing readable the peer is taken as still
  // open.
  if (::poll(&p, 1, 0) <= 0) return false;
  char byte;
  // MSG_PEEK leaves any pending data unread. A return of 0 is an orderly close, and -1 is counted
  // as closed too.
  return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

namespace {

// Status and Content-Length body of the first answer in the bytes, if it is all there.
bool split_reply(const std::string& raw, WireReply& reply) {
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  reply.head = raw.substr(0, end);
  std::size_t length = 0;
  std::string lower = reply.head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The search needs a preceding CRLF, so only header lines match. 17 is the length of
  // "\r\ncontent-length:". Without this header the body is empty.
  if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
  }
  // Returns false until the whole body has arrived. By then head may already be set, so a
  // timed-out reply can carry a head with status 0. Bytes past the body are ignored.
  if (raw.size() < end + 4 + length) return false;
  reply.body = raw.substr(end + 4, length);
  // In "HTTP/1.1 404 Not Found" the code starts at offset 9, giving 404. A head of 12 or fewer
  // characters gives 0.
  reply.status = reply.head.size() > 12 ? std::atoi(reply.head.c_str() + 9) : 0;
  return true;
}

}  // namespace

WireReply send_raw(int port, const std::string& raw, std::chrono::milliseconds timeout) {
  Socket socket(port);
  WireReply reply;
  if (!socket.connected() || !socket.send(raw)) return reply;
  std::string received;
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buffer[65536];
  // All bytes received so far are parsed again after each recv.
  while (!split_reply(received, reply)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{socket.fd(), POLLIN, 0};
    // The remaining time is recomputed on each pass, so the whole read never runs past the
    // deadline.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return reply;
}

WireReply request(int port, const std::string& method, const std::string& target,
                  const std::string& body) {
  std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  // A POST with an empty body still gets "Content-Length: 0".
  if (!body.empty() || method == "POST") {
    raw +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return send_raw(port, raw + "\r\n" + body);
}

}  // namespace zanli::test
