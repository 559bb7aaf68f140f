/*
 * Prepares what the daemon needs at start-up: the bind address text, a banner showing both the
 * bind address and the address the phone should use, and the listening socket.
 * open_listening_socket resolves the wildcard host without a name lookup, tries each resolved
 * entry until one can be set up, and returns its descriptor or the text of the last failure.
 */
#include "daemon/startup.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zanli::runner {
namespace {

constexpr int LISTEN_BACKLOG = 128;

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

std::string bind_address(std::uint16_t port) {
  return "0.0.0.0:" + std::to_string(port);
}

// The phone line pairs local_ip with the same port as the bind line, so both show ":4549" for the
// default port.
std::string format_banner(const RunnerOptions& options, const std::string& local_ip) {
  const std::string rule(60, '=');
  std::string banner;
  banner += rule + "\n";
  banner += "  ZANLI-AI Runner Daemon Starting\n";
  banner += "  Local Address:     http://" + bind_address(options.port) + "\n";
  banner += "  Phone Companion:   http://" + local_ip + ":" + std::to_string(options.port) + "\n";
  banner += "  Serving Assets:    " + options.www_dir + "\n";
  banner += rule + "\n";
  return banner;
}

Result<int> open_listening_socket(std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int lookup = ::getaddrinfo("0.0.0.0", service.c_str(), &hints, &found);
  if (lookup != 0) return Result<int>::failure(::gai_strerror(lookup));

  // Stays EADDRNOTAVAIL only if no entry was tried; each failing step overwrites it with errno.
  int last_error = EADDRNOTAVAIL;
  int listening = -1;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int fd =
        ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    const int one = 1;
    // The && chain stops at the first failing step, so errno is still that step's error when it is
    // read below, before close can change it.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        ::bind(fd, address->ai_addr, address->ai_addrlen) == 0 &&
        ::listen(fd, LISTEN_BACKLOG) == 0) {
      listening = fd;
      break;
    }
    last_error = errno;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (listening < 0) return Result<int>::failure(os_error_text(last_error));
  return listening;
}

}  // namespace zanli::runner
