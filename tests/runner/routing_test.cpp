/*
 * Checks how the runner routes requests and types static files. site() builds a small web folder
 * plus a settings file. Each routing test starts a Daemon and sends requests either one per
 * connection through send_request or pipelined on one Connection. Cases are tables whose method
 * and target are streamed into every failure message. The last test calls runner::mime_type_for
 * directly, with no daemon.
 */
#include <gtest/gtest.h>

#include <set>

#include "http/static_files.h"
#include "runner/runner_harness.h"

namespace zanli::test {
namespace {

// Headers an answer may carry besides its own: framing and connection management only.
std::set<std::string> names_of(const Reply& reply) {
  // Content-Length and Connection are dropped because they depend on framing. Every other header
  // is compared as a whole set, so an unexpected extra header fails the test.
  std::set<std::string> names;
  for (const auto& [name, value] : reply.headers) {
    if (name != "Content-Length" && name != "Connection") names.insert(name);
  }
  return names;
}

// The exact header set, besides framing, that every routed answer in the table must carry,
// including the 404s.
const std::set<std::string> PLAIN_HEADERS{"Access-Control-Allow-Origin", "Content-Type"};

// The upper-case logo.PNG and the dotfile .htaccess exercise typing and serving by exact name.
// settings_text gives the daemon a settings.json to read and to leave untouched.
Daemon::Setup site() {
  Daemon::Setup setup;
  setup.www_files = {{"index.html", "<html>index</html>"},
                     {"about.html", "<html>about</html>"},
                     {"app.css", "body{}"},
                     {"logo.PNG", "png-bytes"},
                     {"ota/zanli-ai.json", R"({"version":"9.9.9"})"},
                     {".htaccess", "deny"}};
  setup.settings_text = R"({"theme":"light"})";
  return setup;
}

TEST(RunnerRouting, PreflightAnswersEveryPathWithTheThreeCorsHeaders) {
  Daemon daemon(site());
  // Taken before the preflight so the test can prove that an OPTIONS request with a body never
  // writes settings.
  const std::string before = read_text(daemon.settings_path());
  const Reply reply =
      send_request(daemon.port(), "OPTIONS", "/api/settings", R"({"api_key":"AIzaSyNEW"})");
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
  EXPECT_EQ(reply.header("Access-Control-Allow-Headers"), "Content-Type, Authorization");
  // A 204 has no body, so no Content-Type is sent either.
  EXPECT_FALSE(reply.has_header("Content-Type"));
  EXPECT_EQ(read_text(daemon.settings_path()), before);
  EXPECT_EQ(send_request(daemon.port(), "OPTIONS", "/anything").status, 204);
}

// Each row goes over its own connection, because send_request always asks the server to close.
TEST(RunnerRouting, RoutesEachRowOfTheTable) {
  Daemon daemon(site());
  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string content_type;
    std::string body_start;  // the answer's body begins with this
  };
  // Queries are ignored and "//" and "/./" are collapsed. Extensionless names such as /about find
  // their .html file, and unknown names, directories and the case-changed /Settings fall back to
  // the index. Only a literal ".." escaping the web folder yields 404. The percent-encoded
  // "%2e%2e" is treated as an unknown name and falls back to the index.
  const std::vector<Case> cases{
      {"GET", "/api/status?x=1", 200, "application/json", R"({"status":"running")"},
      {"POST", "/api/status", 200, "application/json", R"({"status":"running")"},
      {"GET", "/api/settings", 200, "application/json", R"({"provider":"gemini")"},
      {"PUT", "/api/settings", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/api/settings/", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/api/ota/apply", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/api/ask", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/?admin=true", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/about", 200, "text/html; charset=utf-8", "<html>about"},
      {"GET", "/about.html", 200, "text/html; charset=utf-8", "<html>about"},
      {"GET", "/login", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "//index.html", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/./app.css", 200, "text/css; charset=utf-8", "body{}"},
      {"GET", "/app.css?v=2", 200, "text/css; charset=utf-8", "body{}"},
      {"GET", "/ota/zanli-ai.json", 200, "application/json; charset=utf-8", R"({"version")"},
      {"GET", "/ota", 200, "text/html; charset=utf-8", "<html>index"},  // a directory
      {"GET", "/logo.PNG", 200, "application/octet-stream", "png-bytes"},
      {"GET", "/.htaccess", 200, "application/octet-stream", "deny"},
      {"GET", "/Settings", 200, "text/html; charset=utf-8", "<html>index"},
      {"GET", "/../settings.json", 404, "text/plain; charset=UTF-8", "404 Not Found"},
      {"GET", "/ota/../../settings.json", 404, "text/plain; charset=UTF-8", "404 Not Found"},
      {"GET", "/%2e%2e/settings.json", 200, "text/html; charset=utf-8", "<html>index"},
  };
  for (const auto& c : cases) {
    const Reply reply = send_request(daemon.port(), c.method, c.target);
    const std::string shown = c.method + " " + c.target;
    EXPECT_EQ(reply.status, c.status) << shown;
    EXPECT_EQ(reply.header("Content-Type"), c.content_type) << shown;
    // Only a prefix is compared, because bodies such as the status JSON carry fields that change
    // between runs.
    EXPECT_EQ(reply.body.substr(0, c.body_start.size()), c.body_start) << shown;
    EXPECT_EQ(names_of(reply), PLAIN_HEADERS) << shown;
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*") << shown;
  }
}

// GET and POST to every old admin address must both redirect, with an empty body.
TEST(RunnerRouting, OldAdminAddressesRedirect) {
  Daemon daemon(site());
  for (const std::string path : {"/admin", "/admin/", "/settings", "/settings/"}) {
    for (const std::string method : {"GET", "POST"}) {
      const Reply reply = send_request(daemon.port(), method, path);
      EXPECT_EQ(reply.status, 302) << path;
      EXPECT_EQ(reply.header("Location"), "/?admin=true") << path;
      EXPECT_EQ(reply.body, "") << path;
      // A redirect carries Location instead of Content-Type, since it has no body.
      EXPECT_EQ(names_of(reply), (std::set<std::string>{"Access-Control-Allow-Origin", "Location"}))
          << path;
    }
  }
}

// With no index.html the fallback has nothing to serve, so even / and /login answer a plain-text
// 404.
TEST(RunnerRouting, WithoutIndexEveryPageAddressIsNotFound) {
  Daemon::Setup setup;
  setup.www_files = {};
  Daemon daemon(setup);
  for (const std::string path : {"/", "/index.html", "/login", "/app.css"}) {
    const Reply reply = daemon.get(path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.body, "404 Not Found");
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=UTF-8");
  }
}

TEST(RunnerRouting, KeepAliveAnswersPipelinedRequestsInOrderAndHeadSendsNoBody) {
  Daemon daemon(site());
  Connection connection(daemon.port());
  // The last request asks to close, so the server closes after the third answer and receive_until
  // returns at that close instead of waiting out the timeout.
  ASSERT_TRUE(connection.send_all(
      "GET /app.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "HEAD /about HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  const std::string raw = connection.receive_until(nullptr, std::chrono::seconds(60));
  // Searching from offset 1 skips the first status line. The split works because none of these
  // bodies contains "HTTP/1.1".
  const auto second = raw.find("HTTP/1.1", 1);
  const auto third = raw.find("HTTP/1.1", second + 1);
  ASSERT_NE(third, std::string::npos) << raw;
  EXPECT_EQ(parse_reply(raw.substr(0, second)).body, "body{}");
  const Reply head = parse_reply(raw.substr(second, third - second));
  // The HEAD reply still states the 18-byte length of "<html>about</html>".
  EXPECT_EQ(head.header("Content-Length"), "18");
  // No "<html>" may appear between the second and third status lines, which proves HEAD sent no
  // body.
  EXPECT_EQ(raw.substr(second, third - second).find("<html>"), std::string::npos);
  EXPECT_NE(parse_reply(raw.substr(third)).body.find("running"), std::string::npos);
}

TEST(StaticFiles, ContentTypeByExactExtension) {
  // Only the exact lower-case extension after the last dot of the last path part counts.
  // "dir.v2/a.tar.css" is css, while "dir.html/readme", ".html", "a." and "a.HTML" all fall back
  // to application/octet-stream.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a.html", "text/html; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},
      {"a.js", "application/javascript; charset=utf-8"},
      {"a.mjs", "application/javascript; charset=utf-8"},
      {"a.json", "application/json; charset=utf-8"},
      {"a.png", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.svg", "image/svg+xml"},
      {"a.ico", "image/x-icon"},
      {"a.woff2", "font/woff2"},
      {"a.woff", "font/woff"},
      {"a.ttf", "font/ttf"},
      {"dir.v2/a.tar.css", "text/css; charset=utf-8"},
      {"a.HTML", "application/octet-stream"},
      {"dir.html/readme", "application/octet-stream"},
      {".html", "application/octet-stream"},
      {"..", "application/octet-stream"},
      {"a.", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(runner::mime_type_for(name), type) << name;
}

}  // namespace
}  // namespace zanli::test
