/*
 * Checks that the runner daemon keeps answering page files and the status endpoint correctly after
 * the files change or time passes, on one kept-alive connection. Each test starts a Daemon over a
 * temporary web folder, opens a Connection, and makes a first request so the answer exists. It
 * then alters files or waits, and checks the next answer on the same socket. get_kept_alive sends
 * no Connection header, so the socket stays open between requests. The file helpers write with
 * POSIX or stdio calls, so each change happens on disk and not through the daemon.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "runner/runner_harness.h"

namespace zanli::test {
namespace {

namespace fs = std::filesystem;

// Returns a default-constructed Reply when the send fails. Otherwise it reads until
// holds_whole_reply sees the head plus Content-Length body bytes, or until 60 seconds pass.
Reply get_kept_alive(Connection& connection, const std::string& target) {
  if (!connection.send_all("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return {};
  return parse_reply(connection.receive_until(holds_whole_reply, std::chrono::seconds(60)));
}

// Same size and the same file: only the change notification can tell the new bytes apart, the
// time stamp may not have moved.
void overwrite_in_place(const std::string& path, const std::string& bytes) {
  // Opening without O_TRUNC keeps the same file and size, and pwrite at offset 0 replaces its
  // first bytes: "b{color:0000}" and "b{color:#f00}" are both 13 bytes. A failing ASSERT returns
  // only from this helper, not from the test.
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Creates the parent folders first, so paths like "sub2/page.html" work in a fresh root.
void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A page file that was answered once is answered with its new bytes after any kind of change,
// on the same kept-alive connection and at once.
TEST(PreparedAnswers, AChangedPageFileIsServedAfresh) {
  // change alters the daemon's files, and body and type are what the very next answer must carry.
  struct Case {
    std::string name;
    std::string target;
    std::function<void(const Daemon&)> change;
    std::string body;  // expected afterwards
    std::string type;
  };
  const std::vector<Case> cases{
      {"rewritten in place", "/app.css",
       [](const Daemon& d) { overwrite_in_place(d.www_dir() + "/app.css", "b{color:#f00}"); },
       "b{color:#f00}", "text/css; charset=utf-8"},
      {"replaced by a rename", "/app.css",
       [](const Daemon& d) {
         // The replacement is written beside the web folder and renamed over app.css, so a new
         // file takes the name. Its 19 bytes also differ from the old 13, which forces a new
         // Content-Length.
         write_file(d.root().file("new.css"), "longer{replacement}");
         fs::rename(d.root().file("new.css"), d.www_dir() + "/app.css");
       },
       "longer{replacement}", "text/css; charset=utf-8"},
      {"deleted", "/app.css", [](const Daemon& d) { fs::remove(d.www_dir() + "/app.css"); },
       "<html>index</html>", "text/html; charset=utf-8"},
      {"target of a link rewritten", "/linked.js",
       [](const Daemon& d) { overwrite_in_place(d.root().file("elsewhere.js"), "var b=2;"); },
       "var b=2;", "application/javascript; charset=utf-8"},
      {"folder replaced", "/sub/page.html",
       [](const Daemon& d) {
         // The new folder is built outside the web folder and swapped in by two renames, so the
         // directory itself is replaced, not a file inside it.
         write_file(d.root().file("sub2/page.html"), "<p>two</p>");
         fs::rename(d.www_dir() + "/sub", d.root().file("sub-old"));
         fs::rename(d.root().file("sub2"), d.www_dir() + "/sub");
       },
       "<p>two</p>", "text/html; charset=utf-8"},
      {"index replaced with the whole web folder", "/",
       [](const Daemon& d) {
         write_file(d.root().file("www2/index.html"), "<html>new</html>");
         fs::rename(d.www_dir(), d.root().file("www-old"));
         fs::rename(d.root().file("www2"), d.www_dir());
       },
       "<html>new</html>", "text/html; charset=utf-8"},
  };
  // Each case gets a fresh Daemon and files, so one case's change cannot leak into the next.
  for (const auto& c : cases) {
    Daemon::Setup setup;
    setup.www_files = {{"index.html", "<html>index</html>"},
                       {"app.css", "b{color:0000}"},
                       {"sub/page.html", "<p>one</p>"}};
    Daemon daemon(setup);
    write_file(daemon.root().file("elsewhere.js"), "var a=1;");
    // linked.js points outside the web folder. The link case rewrites only that target, never the
    // link.
    fs::create_symlink(daemon.root().file("elsewhere.js"), daemon.www_dir() + "/linked.js");
    Connection connection(daemon.port());
    // The first request makes the answer exist, and the repeat must match it byte for byte before
    // anything changes.
    const Reply first = get_kept_alive(connection, c.target);
    ASSERT_EQ(first.status, 200) << c.name;
    EXPECT_EQ(get_kept_alive(connection, c.target).body, first.body) << c.name;

    // The next request follows at once with no sleep, so the daemon must notice the change without
    // polling delay.
    c.change(daemon);
    const Reply after = get_kept_alive(connection, c.target);
    EXPECT_EQ(after.status, 200) << c.name;
    EXPECT_EQ(after.body, c.body) << c.name;
    EXPECT_EQ(after.header("Content-Type"), c.type) << c.name;
    // Checks the framing as well as the bytes, e.g. "longer{replacement}" must come with
    // Content-Length 19.
    EXPECT_EQ(after.header("Content-Length"), std::to_string(c.body.size())) << c.name;
  }
}

// The other forms of a prepared answer: a HEAD gets the head only, a closing request the
// whole answer and the close.
TEST(PreparedAnswers, HeadAndClosingRequestsGetTheirOwnForm) {
  Daemon daemon;
  Connection connection(daemon.port());
  // Makes the plain GET answer exist before its HEAD and HTTP/1.0 forms are requested.
  ASSERT_EQ(get_kept_alive(connection, "/index.html").body, "<html>index</html>");
  // Both requests are pipelined in one send. The HTTP/1.0 request has no keep-alive, so the server
  // closes afterwards, and receive_until with no predicate reads until that close.
  ASSERT_TRUE(
      connection.send_all("HEAD /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                          "GET /index.html HTTP/1.0\r\n\r\n"));
  const std::string raw = connection.receive_until(nullptr, std::chrono::seconds(60));
  // The HEAD reply keeps Content-Length 18 (the length of "<html>index</html>") but carries no
  // body. The 1.0 reply echoes HTTP/1.0 in its status line and sends the full body.
  EXPECT_EQ(raw,
            "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: text/html; "
            "charset=utf-8\r\nContent-Length: 18\r\n\r\n"
            "HTTP/1.0 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: text/html; "
            "charset=utf-8\r\nContent-Length: 18\r\n\r\n<html>index</html>");
}

// The status answer is prepared once per distinct text: its uptime still moves on.
TEST(PreparedAnswers, TheStatusKeepsCounting) {
  Daemon daemon;
  Connection connection(daemon.port());
  // Captures the digits that follow the uptime_secs key in the JSON body.
  const std::regex uptime(R"re("uptime_secs":(\d+))re");
  const auto seconds = [&] {
    const std::string body = get_kept_alive(connection, "/api/status").body;
    std::smatch found;
    // Gives -1 when the field is missing, so the ASSERT below fails rather than comparing garbage.
    return std::regex_search(body, found, uptime) ? std::stoi(found[1]) : -1;
  };
  const int before = seconds();
  ASSERT_GE(before, 0);
  // 1100 ms guarantees that at least one whole second passes, so a whole-second uptime must have
  // risen by at least one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_GT(seconds(), before);
}

}  // namespace
}  // namespace zanli::test
