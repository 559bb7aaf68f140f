#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "http/http_server.h"
#include "runner/runner_harness.h"

namespace zanli::test {
namespace {

using runner::answer_raw_request;
using runner::HttpRequest;
using runner::HttpResponse;

HttpResponse echo(const HttpRequest& request) {
  return runner::text_response(200, request.method + " " + request.target + " " + request.body);
}

int status_of(const std::string& raw) {
  return parse_reply(raw).status;
}

TEST(RawRequests, GoThroughTheSameParserAndLimits) {
  struct Case {
    std::string raw;
    int status;  // 0: not a whole request yet
  };
  const std::string big_header = "X-Fill: " + std::string(9000, 'a') + "\r\n";
  const std::vector<Case> cases{
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
      {"POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 200},
      {"POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0},
      {"POST /p HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", 0},
      {"GET / HTTP/1.1\r\n" + big_header + "\r\n", 431},
      {"POST /p HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
      {"POST /p HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
      {"POST /p HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST /p HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"GET\r\n\r\n", 400},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400},  // a TLS hello
      {"GET /a b HTTP/1.1\r\n\r\n", 400},
      {"G\x01T / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400},
      {"POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const auto& c : cases) {
    const std::string answer = answer_raw_request(c.raw, echo);
    const std::string shown = c.raw.substr(0, 60);
    if (c.status == 0) {
      EXPECT_EQ(answer, "") << shown;
    } else {
      EXPECT_EQ(status_of(answer), c.status) << shown << "\n" << answer;
    }
  }
  EXPECT_EQ(
      parse_reply(
          answer_raw_request(
              "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", echo))
          .body,
      "POST /p abc");
}

TEST(RunnerLimits, RefusesOversizedRequestsWithoutReadingThemWhole) {
  Daemon daemon;
  {
    Connection connection(daemon.port());
    // Only the headers and a little of the announced 4 MiB are ever sent.
    ASSERT_TRUE(
        connection.send_all("POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Length: 4194304\r\n\r\n" +
                            std::string(1000, 'a')));
    const Reply reply =
        parse_reply(connection.receive_until(holds_whole_reply, std::chrono::seconds(60)));
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.header("Connection"), "close");
  }
  {
    // A chunked body that grows past the limit.
    Connection connection(daemon.port());
    std::string raw =
        "POST /api/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 20; ++i) raw += "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    connection.send_all(raw);
    EXPECT_EQ(
        parse_reply(connection.receive_until(holds_whole_reply, std::chrono::seconds(60))).status,
        413);
  }
  {
    Connection connection(daemon.port());
    ASSERT_TRUE(
        connection.send_all("GET / HTTP/1.1\r\nCookie: " + std::string(9000, 'c') + "\r\n\r\n"));
    EXPECT_EQ(
        parse_reply(connection.receive_until(holds_whole_reply, std::chrono::seconds(60))).status,
        431);
  }
  {
    // Curl waits for the go-ahead before a larger body; it gets it when the body fits.
    const std::string body = R"({"system_prompt":")" + std::string(16 * 1024, 'x') + R"("})";
    Connection connection(daemon.port());
    ASSERT_TRUE(
        connection.send_all("POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: "
                            "100-continue\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
    const std::string interim = connection.receive_until(
        [](const std::string& raw) { return raw.find("\r\n\r\n") != std::string::npos; },
        std::chrono::seconds(60));
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(connection.send_all(body));
    EXPECT_EQ(
        parse_reply(connection.receive_until(holds_whole_reply, std::chrono::seconds(60))).status,
        200);
  }
  EXPECT_EQ(daemon.get("/api/status").status, 200);
}

TEST(RunnerLimits, ClosesIdleAndTricklingConnections) {
  Daemon daemon;
  Connection idle(daemon.port());
  Connection trickling(daemon.port());
  trickling.send_all("GET /api/status HTTP/1.1\r\n");
  // Keep trickling header bytes; the whole head still has to arrive in time.
  bool closed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!closed && std::chrono::steady_clock::now() < until) {
    closed = !trickling.send_all("X: y\r\n") || trickling.closed_within(std::chrono::seconds(1));
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(idle.closed_within(std::chrono::seconds(90)));
  EXPECT_EQ(daemon.get("/api/status").status, 200);
}

std::size_t open_descriptors(pid_t pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++count;
  }
  return count;
}

std::size_t thread_count(pid_t pid) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    ++count;
  }
  return count;
}

TEST(RunnerLimits, HundredsOfIdleConnectionsCannotExhaustTheDaemon) {
  Daemon daemon;
  const pid_t pid = daemon.program().pid();
  const std::size_t threads_before = thread_count(pid);
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 180; ++i) idle.push_back(std::make_unique<Connection>(daemon.port()));
  // The daemon holds at most its cap of connections (idle ones are closed to make room for
  // the ones waiting in the backlog), and it never starts a thread per connection.
  std::size_t most_descriptors = 0;
  for (int sample = 0; sample < 40; ++sample) {
    most_descriptors = std::max(most_descriptors, open_descriptors(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LE(most_descriptors, 64u + 20u);
  EXPECT_EQ(thread_count(pid), threads_before);
  // A real request is still answered while the idle connections are held.
  EXPECT_EQ(daemon.get("/api/status").status, 200);
  idle.clear();
  EXPECT_EQ(daemon.get("/api/status").status, 200);
}

TEST(RunnerLimits, AnswersEveryRequestWhenMoreClientsThanTheCapAskAtOnce) {
  Daemon daemon;
  std::vector<std::unique_ptr<Connection>> clients;
  // Five from each of thirty machines: within each one's own cap, past the daemon's.
  for (int i = 0; i < 150; ++i) {
    clients.push_back(
        std::make_unique<Connection>(daemon.port(), static_cast<std::uint8_t>(2 + i % 30)));
    clients.back()->send_all(
        "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  }
  int answered = 0;
  for (auto& client : clients) {
    answered +=
        parse_reply(client->receive_until(holds_whole_reply, std::chrono::seconds(60))).status ==
        200;
  }
  EXPECT_EQ(answered, 150);
}

// Hostile requests, each with the answer it must get, are in the daemon attack proof.
TEST(RunnerLimits, SurvivesClientsThatVanishInTheMiddleOfARequest) {
  Daemon daemon;
  // Half-sent requests whose clients vanish.
  for (int i = 0; i < 20; ++i) {
    Connection gone(daemon.port());
    gone.send_all("POST /api/settings HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"a\"");
  }
  EXPECT_TRUE(daemon.program().running());
  EXPECT_EQ(daemon.get("/api/status").status, 200);
}

long resident_kb(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// Sends the head, then the piece again and again, up to 64 MiB in all, until the daemon answers
// or goes; returns its answer.
std::string answer_to_endless(int port, const std::string& head, const std::string& piece) {
  Connection connection(port);
  connection.send_all(head);
  constexpr std::size_t MOST = 64 * 1024 * 1024;
  for (std::size_t sent = 0; sent < MOST; sent += piece.size()) {
    pollfd answered{connection.fd(), POLLIN, 0};
    if (::poll(&answered, 1, 0) > 0 || !connection.send_all(piece)) break;
  }
  return connection.receive_until(holds_whole_reply, std::chrono::seconds(5));
}

// The lines of a chunked body that Beast keeps whole before it parses them (a chunk's size line
// with its extensions, the trailer fields after the last chunk) cannot grow the daemon.
TEST(RunnerLimits, EndlessChunkExtensionsAndTrailersAreRefused) {
  Daemon daemon;
  ASSERT_EQ(daemon.get("/api/status").status, 200);
  const long resident_before = resident_kb(daemon.program().pid());
  ASSERT_GT(resident_before, 0);

  const std::string head =
      "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string extensions;
  while (extensions.size() < 64 * 1024) extensions += ";name=value";
  std::string trailers;
  while (trailers.size() < 64 * 1024) trailers += "X-Trailer: value\r\n";
  const std::vector<std::pair<std::string, std::string>> attacks{
      {head + "1", extensions},
      {head + "1\r\na\r\n0\r\n", trailers},
  };
  for (const auto& [start, piece] : attacks) {
    const Reply reply = parse_reply(answer_to_endless(daemon.port(), start, piece));
    EXPECT_EQ(reply.status, 431) << piece.substr(0, 20);
    EXPECT_EQ(reply.header("Connection"), "close");
    // What was read in the meantime was thrown away, not kept.
    EXPECT_LT(resident_kb(daemon.program().pid()) - resident_before, 16 * 1024)
        << piece.substr(0, 20);
  }
  EXPECT_EQ(daemon.get("/api/status").status, 200);
}

}  // namespace
}  // namespace zanli::test
