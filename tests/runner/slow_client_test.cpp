#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runner/runner_harness.h"

namespace zanli::test {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

const std::string SLOW_BODY_HEAD =
    "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "Content-Length: 100000\r\n\r\n{";
const std::string STATUS_REQUEST =
    "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

Reply status_from(int port, std::uint8_t source_host) {
  Connection phone(port, source_host);
  phone.send_all(STATUS_REQUEST);
  return parse_reply(phone.receive_until(holds_whole_reply, seconds(60)));
}

// Bodies that start and then stop: one machine holds no more than its cap, the rest get 503 at
// once, and another machine is answered while they hang.
TEST(SlowClients, SlowBodiesFromOneMachineLeaveOthersServed) {
  Daemon daemon;
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<Connection>(daemon.port()));
    slow.back()->send_all(SLOW_BODY_HEAD);
  }
  int refused = 0;
  for (std::size_t i = 8; i < slow.size(); ++i) {
    const Reply reply = parse_reply(slow[i]->receive_until(holds_whole_reply, seconds(10)));
    refused += reply.status == 503;
  }
  // All but the first eight (a loaded machine may let one of those stall and be replaced).
  EXPECT_GE(refused, 50);

  const auto asked_at = steady_clock::now();
  EXPECT_EQ(status_from(daemon.port(), 2).status, 200);
  // Held behind the slow bodies, the answer came only when their time ran out.
  EXPECT_LT(steady_clock::now() - asked_at, seconds(5));
}

// At its cap, a machine's own stalled bodies make room for its next request: a body from which
// nothing comes is evicted like an idle connection.
TEST(SlowClients, AStalledBodyMakesRoomForTheSameMachine) {
  Daemon daemon;
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<Connection>(daemon.port()));
    slow.back()->send_all(SLOW_BODY_HEAD);
  }
  std::this_thread::sleep_for(seconds(3));
  const auto asked_at = steady_clock::now();
  EXPECT_EQ(status_from(daemon.port(), 1).status, 200);
  EXPECT_LT(steady_clock::now() - asked_at, seconds(5));
  int evicted = 0;
  for (auto& connection : slow) evicted += connection->closed_within(seconds(1));
  EXPECT_GE(evicted, 1);
}

// A body that keeps coming is not cut off, however slowly it comes within its allowance.
TEST(SlowClients, ABodyThatKeepsComingIsTaken) {
  Daemon daemon;
  std::vector<std::unique_ptr<Connection>> others;
  for (int i = 0; i < 7; ++i) {
    others.push_back(std::make_unique<Connection>(daemon.port()));
    others.back()->send_all(SLOW_BODY_HEAD);
  }
  Connection phone(daemon.port());
  const std::string body = R"({"voice_output":false})";
  phone.send_all(
      "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
      "application/json\r\nConnection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  for (std::size_t i = 0; i < body.size(); ++i) {
    phone.send_all(body.substr(i, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Past the others' stall allowance, a request from the same machine makes room: the
    // stalled bodies go, this one stays.
    if (i == 16) {
      EXPECT_EQ(status_from(daemon.port(), 1).status, 200);
    }
  }
  EXPECT_EQ(parse_reply(phone.receive_until(holds_whole_reply, seconds(30))).status, 200);
}

}  // namespace
}  // namespace zanli::test
