/* Preloaded into the load generator: each TCP connection to 127.0.0.1 leaves from the next of
 * the loopback addresses 127.0.0.2 .. 127.0.0.(1 + N), N from LOOPBACK_SOURCES (default 16), so
 * that a server with a per-address connection cap can be loaded with many connections.
 * Build: cc -O2 -shared -fPIC -o loopback_sources.so loopback_sources.c -ldl */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/socket.h>

#ifndef IP_BIND_ADDRESS_NO_PORT
#define IP_BIND_ADDRESS_NO_PORT 24
#endif

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);

static atomic_uint next_source;

int connect(int fd, const struct sockaddr* address, socklen_t length) {
  static connect_fn real_connect;
  if (!real_connect) real_connect = (connect_fn)dlsym(RTLD_NEXT, "connect");
  if (address && address->sa_family == AF_INET && length >= sizeof(struct sockaddr_in)) {
    const struct sockaddr_in* target = (const struct sockaddr_in*)address;
    int type = 0;
    socklen_t type_length = sizeof type;
    if (target->sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM) {
      const char* text = getenv("LOOPBACK_SOURCES");
      unsigned count = text ? (unsigned)strtoul(text, NULL, 10) : 16;
      if (count == 0 || count > 250) count = 16;
      const unsigned n = atomic_fetch_add(&next_source, 1) % count;
      struct sockaddr_in source = {0};
      source.sin_family = AF_INET;
      source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + n);
      const int one = 1;
      /* The port is chosen at connect, per source address, not here. */
      setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
      if (bind(fd, (const struct sockaddr*)&source, sizeof source) != 0) return -1;
    }
  }
  return real_connect(fd, address, length);
}
