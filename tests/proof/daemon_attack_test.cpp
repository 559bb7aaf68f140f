// The real daemon on loopback under load and hostile clients: it answers each attack with the
// right status, keeps answering normal requests meanwhile, and its memory stays bounded.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "proof/daemon_support.h"
#include "proof/proof_support.h"

namespace zanli::test {
namespace {

const char* const SECRET = "{\"api_key\": \"sk-secret-beside-the-web-directory\"}";
const std::string INDEX = "<html>index</html>";
const std::string INVALID_SETTINGS = "{\"error\":\"Invalid settings payload\"}";
const std::string BAD_REQUEST = "400 Bad Request";
const std::string TOO_LARGE_HEAD = "431 Request Header Fields Too Large";
// The listing the settings beside the web directory get while every service is unreachable.
const std::string MODELS =
    R"({"count":0,"endpoint":"http://127.0.0.1:1/v1beta/openai","models":[],"provider":"gemini",)"
    R"("recommended":"gemini-3.8-flash"})";

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
      out.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return out;
}

// One wrk run; fails the test on any socket error or non-2xx/3xx answer.
void load_with_wrk(int port, const std::string& path, long seconds) {
  const std::string out =
      // As many connections as one machine may hold.
      run_command("wrk -t2 -c8 -d" + std::to_string(seconds) +
                  "s --timeout 30s http://127.0.0.1:" + std::to_string(port) + path + " 2>&1");
  std::smatch requests;
  ASSERT_TRUE(std::regex_search(out, requests, std::regex(R"((\d+) requests in)"))) << out;
  EXPECT_GT(std::stol(requests[1]), 0) << out;
  EXPECT_EQ(out.find("Socket errors"), std::string::npos) << out;
  EXPECT_EQ(out.find("Non-2xx or 3xx"), std::string::npos) << out;
  ::testing::Test::RecordProperty("wrk_" + path, out);
}

// Load, then every attack below, then load again: no errors, and the daemon's resident memory
// after the second round stays near what it was after the first.
TEST(DaemonAttack, LoadAndAttacksLeaveItServingWithBoundedMemory) {
  // 10 s per path in the suite; ZANLI_WRK_SECONDS=60 is the one-minute run.
  const long seconds = env_number("ZANLI_WRK_SECONDS", 10);
  TempDir root;
  // A small quarantine keeps the sanitizer's own memory from hiding or faking growth.
  ProofDaemon daemon(root, "ASAN_OPTIONS", "quarantine_size_mb=8");
  load_with_wrk(daemon.port(), "/index.html", seconds);
  load_with_wrk(daemon.port(), "/api/status", seconds);
  const long warm = daemon.resident_kb();

  for (int i = 0; i < 40; ++i) {
    send_raw(daemon.port(), "GET / HTTP/1.1\r\n" + std::string(20000, 'h') + ": 1\r\n\r\n");
    send_raw(daemon.port(), "POST /api/settings HTTP/1.1\r\nContent-Length: 200000\r\n\r\n" +
                                std::string(200000, i % 2 ? '[' : '{'));
  }
  load_with_wrk(daemon.port(), "/index.html", seconds);
  const long late = daemon.resident_kb();
  RecordProperty("rss_warm_kb", static_cast<int>(warm));
  RecordProperty("rss_late_kb", static_cast<int>(late));
  EXPECT_LE(late, warm + warm / 10 + 16 * 1024) << "from " << warm << " kB to " << late << " kB";
  EXPECT_EQ(request(daemon.port(), "GET", "/api/status").status, 200);
}

// Normal requests are answered while hundreds of connections sit idle or trickle their request
// one byte at a time: the answer must come before the daemon gives up on those connections.
TEST(DaemonAttack, AnswersNormalRequestsAmongHundredsOfIdleAndSlowConnections) {
  TempDir root;
  ProofDaemon daemon(root);
  std::vector<std::unique_ptr<Socket>> idle, slow;
  // From many machines, each within its own connection cap.
  const auto machine = [](int i) { return static_cast<std::uint8_t>(2 + i % 60); };
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<Socket>(daemon.port(), machine(i)));
  for (int i = 0; i < 100; ++i) slow.push_back(std::make_unique<Socket>(daemon.port(), machine(i)));
  const std::string trickle = "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  std::size_t sent = 0;
  auto drip = [&] {
    for (auto& s : slow) s->send(std::string(1, trickle[sent % trickle.size()]));
    ++sent;
  };
  for (int i = 0; i < 5; ++i) drip();

  int answered = 0;
  for (int i = 0; i < 10; ++i) {
    const WireReply status = request(daemon.port(), "GET", "/api/status");
    const WireReply page = request(daemon.port(), "GET", "/");
    if (status.status == 200 && page.status == 200 && page.body == INDEX) ++answered;
    drip();
  }
  EXPECT_EQ(answered, 10);
  // Answered while attackers were still connected: the daemon made room by closing the oldest
  // connections that had not sent a request, instead of waiting for them to time out.
  int still_open = 0;
  for (auto& s : idle) still_open += s->closed_by_peer() ? 0 : 1;
  for (auto& s : slow) still_open += s->closed_by_peer() ? 0 : 1;
  EXPECT_GT(still_open, 0) << "every attacker had already been closed";
  RecordProperty("attackers_still_open", still_open);
  EXPECT_TRUE(daemon.program().running());
}

// Every attack with the status it must get; nothing outside the web directory is ever served,
// the settings file is never changed by a rejected post, and the daemon keeps serving.
TEST(DaemonAttack, HostileRequestsGetTheirStatusAndChangeNothing) {
  TempDir root;
  root.write("app/settings.json", SECRET);  // beside the web directory
  ProofDaemon daemon(root);
  const std::string stored = *read_file(daemon.settings_path());

  struct Case {
    std::string raw;
    int status;
    std::string body;
  };
  const auto get = [](const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  };
  const auto post = [](const std::string& body) {
    return "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
           "close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::vector<Case> cases = {
      // Traversal: a two-dot segment is refused; anything else stays inside the web directory
      // (no percent-decoding, so encoded dots are just a name that does not exist).
      {get("/../settings.json"), 404, "404 Not Found"},
      {get("//../settings.json"), 404, "404 Not Found"},
      {get("/./../settings.json"), 404, "404 Not Found"},
      {get("/ota/..//..//settings.json"), 404, "404 Not Found"},
      {get("/.."), 404, "404 Not Found"},
      {get("/%2e%2e/settings.json"), 200, INDEX},
      {get("/%2E%2E/%2E%2E/etc/passwd"), 200, INDEX},
      {get("/..%2fsettings.json"), 200, INDEX},
      {get("/%252e%252e/settings.json"), 200, INDEX},
      {get("/..%5csettings.json"), 200, INDEX},
      {get("///etc/passwd"), 200, INDEX},
      {get("/etc/passwd"), 200, INDEX},
      {get("http://127.0.0.1/../settings.json"), 404, "404 Not Found"},
      {get("/" + root.file("app/settings.json")), 200, INDEX},
      {get("/%00"), 200, INDEX},
      {get(std::string("/\0/", 3)), 400, BAD_REQUEST},
      // The target in absolute form is looked up as a file name: never the API of another host.
      {get("http://evil.example/api/status"), 200, INDEX},
      // Malformed request lines and heads.
      {"\r\n\r\n", 400, BAD_REQUEST},
      {"GET\r\n\r\n", 400, BAD_REQUEST},
      {"GARBAGE\r\n\r\n", 400, BAD_REQUEST},
      {"GET / HTTP/9.9\r\n\r\n", 400, BAD_REQUEST},
      {"GET /\r\n\r\n", 400, BAD_REQUEST},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400, BAD_REQUEST},
      {"\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 400, BAD_REQUEST},  // a TLS hello
      {std::string(100000, 'A'), 431, TOO_LARGE_HEAD},
      {get("/" + std::string(20000, 'a')), 431, TOO_LARGE_HEAD},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(16 * 1024, 'a') + ": b\r\n\r\n", 431,
       TOO_LARGE_HEAD},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: " + std::string(16 * 1024, 'v') + "\r\n\r\n", 431,
       TOO_LARGE_HEAD},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + std::string(200, 'X') +
           ": 1\r\n\r\n",
       200, INDEX},  // a long header name is still a header
      {"OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 204, ""},
      // Lengths and framing that cannot be trusted.
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: abc\r\n\r\n", 400,
       BAD_REQUEST},
      {"POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
       "5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, BAD_REQUEST},
      {"POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nTransfer-Encoding: "
       "chunked\r\n\r\nfffffffffffffffff\r\n",
       400, BAD_REQUEST},  // a chunk size beyond 64 bits
      // Oversized, invalid and hostile bodies.
      {"POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2000000\r\n\r\n{", 413,
       "413 Payload Too Large"},
      {post("\xff\xfe{\"provider\":\"gemini\"}"), 400, INVALID_SETTINGS},
      {post("{\"provider\":\"gem\xc3\x28ini\"}"), 400, INVALID_SETTINGS},
      {post("{\"provider\":"), 400, INVALID_SETTINGS},
      {post("{\"voice_output\":\"yes\"}"), 400, INVALID_SETTINGS},
      {post("{\"provider\":\"gemini\",\"provider\":\"openai\"}"), 400, INVALID_SETTINGS},
      {post("[]"), 400, INVALID_SETTINGS},
      {post(""), 400, INVALID_SETTINGS},
      {post(std::string(100000, '[')), 400, INVALID_SETTINGS},
      {post(std::string(100000, '{')), 400, INVALID_SETTINGS},
      {post("{\"a\":" + std::string(100000, '[') + "}"), 400, INVALID_SETTINGS},
      {"POST /api/ask HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
       "9\r\n\r\n{\"prompt\"",
       400, "{\"error\":\"Invalid prompt\"}"},
      {"POST /api/models HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
       "11\r\n\r\n[[[[[[[[[[[",
       200, MODELS},  // the body is not read
  };
  for (const Case& c : cases) {
    const WireReply reply = send_raw(daemon.port(), c.raw);
    const std::string what = c.raw.substr(0, 60);
    EXPECT_EQ(reply.status, c.status) << what << "\n" << reply.head;
    EXPECT_EQ(reply.body, c.body) << what;
    EXPECT_EQ(reply.body.find("sk-secret"), std::string::npos) << what;
    EXPECT_EQ(reply.body.find("root:"), std::string::npos) << what;
    ASSERT_TRUE(daemon.program().running()) << what << "\n" << daemon.program().error_output();
    EXPECT_EQ(request(daemon.port(), "GET", "/api/status").status, 200) << "after " << what;
  }
  EXPECT_EQ(read_file(daemon.settings_path()), stored);
}

// A body of brackets just under the size limit would make a JSON parser build a million nested
// values, tens of times the body's size: the daemon refuses such nesting before parsing.
TEST(DaemonAttack, DeeplyNestedBodiesAreRefusedWithoutBuildingThem) {
  TempDir root;
  root.write("app/settings.json", SECRET);
  ProofDaemon daemon(root);
  const std::string stored = *read_file(daemon.settings_path());
  const long peak_before = daemon.peak_resident_kb();
  const std::string deep = std::string(1024 * 1024 - 16, '[');
  for (const char* path : {"/api/settings", "/api/ask", "/api/models"}) {
    const std::string raw =
        "POST " + std::string(path) +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
        std::to_string(deep.size()) + "\r\n\r\n" + deep;
    const WireReply reply = send_raw(daemon.port(), raw);
    if (std::string(path) != "/api/models") {
      EXPECT_EQ(reply.status, 400) << path;
    }
    ASSERT_TRUE(daemon.program().running()) << path << daemon.program().error_output();
  }
  // Each body is held a few times over while it is read and routed; parsed, it would be tens
  // of megabytes (over a hundred under the sanitizers).
  EXPECT_LT(daemon.peak_resident_kb() - peak_before, 32 * 1024);
  EXPECT_EQ(read_file(daemon.settings_path()), stored);
  EXPECT_EQ(request(daemon.port(), "GET", "/api/status").status, 200);
}

}  // namespace
}  // namespace zanli::test
