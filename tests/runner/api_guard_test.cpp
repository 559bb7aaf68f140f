#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>

#include "runner/runner_harness.h"

namespace zanli::test {
namespace {

using nlohmann::json;

struct Route {
  std::string method;
  std::string target;
  std::string body;
  bool api;    // under /api/: guarded
  int status;  // the answer when the request is allowed
};

std::string raw_request(const Route& route, const std::optional<std::string>& host,
                        const std::optional<std::string>& origin) {
  // Without a Host header the request must be HTTP/1.0 to be a proper request at all.
  std::string raw = route.method + " " + route.target + (host ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  if (host) raw += "Host: " + *host + "\r\n";
  if (origin) raw += "Origin: " + *origin + "\r\n";
  raw += "Connection: close\r\nContent-Type: text/plain\r\n";
  raw += "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" + route.body;
  return raw;
}

// Every combination of Host, Origin and route through the real daemon: API requests from another
// site or through a host name are refused and change nothing; page files never are.
TEST(ApiGuard, HostAndOriginDecideForEveryApiRoute) {
  Daemon daemon;
  const std::string port = std::to_string(daemon.port());
  const std::string command_path = daemon.tmp_dir() + "/zanli_ai_cmd";
  const std::string saved_chat = daemon.app_dir() + "/chats/20261201-000000.jsonl";
  std::filesystem::create_directories(daemon.app_dir() + "/chats");

  struct HostCase {
    std::optional<std::string> host;
    bool allowed;
  };
  const std::vector<HostCase> hosts{
      {std::nullopt, true},
      {"127.0.0.1:" + port, true},
      {"127.0.0.1", true},
      {"192.168.1.23:4549", true},
      {"localhost:" + port, true},
      {"LocalHost", true},
      {"[::1]:" + port, true},
      {"[fe80::1]", true},
      {"evil.example", false},
      {"127.0.0.1.evil.example:" + port, false},
      {"localhost.evil.example", false},
      {"256.1.1.1", false},
      {"127.0.0.1:80x", false},
      {"127.0.0.1:", false},
      {"[::1", false},
      {"[not-v6]:80", false},
      {"", false},
  };
  // The services behind models, key check and update check are unreachable, which each
  // reports in a 200 answer of its own.
  const std::vector<Route> routes{
      {"GET", "/api/status", "", true, 200},
      {"GET", "/api/settings", "", true, 200},
      {"POST", "/api/settings", "", true, 200},  // body set per request below
      {"POST", "/api/ask", "", true, 200},
      {"GET", "/api/models?api_key=secret-in-query", "", true, 200},
      {"GET", "/api/key-check", "", true, 200},
      {"POST", "/api/ota/check", "", true, 200},
      {"POST", "/api/chats/delete-all", "", true, 200},
      {"OPTIONS", "/api/settings", "", true, 204},
      {"GET", "/index.html", "", false, 200},
      {"GET", "/settings", "", false, 302},  // the old admin address
  };

  int serial = 0;
  int prompts_taken = 0;
  for (const auto& host_case : hosts) {
    const std::string own = "http://" + host_case.host.value_or("");
    const std::vector<std::pair<std::optional<std::string>, bool>> origins{
        {std::nullopt, true},
        {own, true},
        {"null", false},
        {"http://evil.example", false},
        {"https://" + host_case.host.value_or(""), false},
    };
    for (const auto& [origin, origin_allowed] : origins) {
      for (Route route : routes) {
        ++serial;
        const std::string marker = "AIzaSyFromRequest" + std::to_string(serial);
        if (route.target == "/api/settings" && route.method == "POST") {
          route.body = json{{"api_key", marker}}.dump();
        } else if (route.target == "/api/ask") {
          route.body = json{{"prompt", marker}}.dump();
        }
        const bool allowed =
            !route.api || (host_case.allowed && (route.method == "OPTIONS" || origin_allowed));
        const std::string settings_before = read_text(daemon.settings_path());
        if (!std::filesystem::exists(saved_chat)) std::ofstream(saved_chat) << "{}\n";
        const Reply reply =
            parse_reply(exchange_raw(daemon.port(), raw_request(route, host_case.host, origin)));
        const std::string shown = route.method + " " + route.target + " Host " +
                                  host_case.host.value_or("(none)") + " Origin " +
                                  origin.value_or("(none)");
        ASSERT_NE(reply.status, 0) << shown;
        if (allowed && route.target == "/api/ask") {
          // One prompt per two seconds: the rest are told to wait. The test takes each command
          // as the app would, so the next prompt does not find the console busy.
          if (reply.status == 200) {
            EXPECT_EQ(read_text(command_path), "ask:" + marker) << shown;
            std::filesystem::remove(command_path);
            ++prompts_taken;
          } else {
            EXPECT_EQ(reply.status, 429) << shown;
          }
          continue;
        }
        if (allowed) {
          EXPECT_EQ(reply.status, route.status) << shown << "\n" << reply.body;
          if (route.method == "POST" && route.target == "/api/settings") {
            EXPECT_EQ(json::parse(read_text(daemon.settings_path()))["api_key"], marker) << shown;
          }
          if (route.target == "/api/chats/delete-all") {
            EXPECT_FALSE(std::filesystem::exists(saved_chat)) << shown;
          }
          continue;
        }
        EXPECT_EQ(reply.status, 403) << shown;
        EXPECT_EQ(reply.body, R"({"error":"Forbidden"})") << shown;
        EXPECT_EQ(reply.header("Content-Type"), "application/json") << shown;
        EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*") << shown;
        EXPECT_EQ(read_text(daemon.settings_path()), settings_before) << shown;
        EXPECT_NE(read_text(command_path), "ask:" + marker) << shown;
        EXPECT_TRUE(std::filesystem::exists(saved_chat)) << shown;
      }
    }
  }
  EXPECT_GT(prompts_taken, 0);
  const std::string output = daemon.program().output();
  EXPECT_NE(output.find("[Runner] Refused POST /api/settings: Origin \"null\" is another site\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("[Runner] Refused GET /api/status: Host \"evil.example\" is not an "
                        "address\n"),
            std::string::npos);
  EXPECT_EQ(output.find("secret-in-query"), std::string::npos);
}

// The attack as a web page makes it: a form-like text/plain POST needs no preflight.
TEST(ApiGuard, AForeignPageCannotReplaceTheKeysButThePageItselfCan) {
  Daemon::Setup setup;
  setup.settings_text = R"({"provider":"gemini","gemini_key":"AIzaSyTheUsersOwnKey"})";
  Daemon daemon(setup);
  const std::string before = read_text(daemon.settings_path());
  const std::string body = R"({"api_key":"AIzaSyAttackersKey00"})";
  const std::vector<std::string> headers{"Content-Type: text/plain;charset=UTF-8"};

  auto with_origin = [&](const std::string& origin) {
    auto all = headers;
    all.push_back("Origin: " + origin);
    return send_request(daemon.port(), "POST", "/api/settings", body, all);
  };
  EXPECT_EQ(with_origin("http://evil.example").status, 403);
  EXPECT_EQ(read_text(daemon.settings_path()), before);

  // send_request names the host as 127.0.0.1.
  EXPECT_EQ(with_origin("http://127.0.0.1").status, 200);
  const json stored = json::parse(read_text(daemon.settings_path()));
  EXPECT_EQ(stored["api_key"], "AIzaSyAttackersKey00");
  EXPECT_EQ(stored["gemini_key"], "AIzaSyAttackersKey00");
}

}  // namespace
}  // namespace zanli::test
