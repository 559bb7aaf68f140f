/*
 * Exercises the process launcher and the curl call built on it. run_tool starts a program directly
 * from an argument vector and returns either a result or a start error carrying an OS error
 * number. A result holds the captured stdout and stderr bytes, an exit code or a signal, and flags
 * for a passed output limit or deadline. run_shell, run_tool_status and start_background are
 * variants of the same launcher. run_curl turns a CurlCall (options, URL, headers, body, form
 * fields) into one curl run, checked against a local FakeHttpServer for what arrives, what other
 * processes can see and what is refused before curl starts.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "files/files.h"
#include "process/curl_call.h"
#include "process/run_tool.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

// code_text prints "Some(n)" when the process exited with code n and "None" when a signal ended
// it, so the three runs cover a clean exit, a nonzero exit and a death with no exit code at all.
TEST(RunTool, ReportsExitCodesSignalsAndOutput) {
  auto ok = run_tool("sh", {"-c", "printf 'out'; printf 'err' >&2; exit 0"});
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->success());
  EXPECT_EQ(ok->stdout_bytes, "out");
  EXPECT_EQ(ok->stderr_bytes, "err");
  EXPECT_EQ(ok->code_text(), "Some(0)");

  auto failed = run_tool("sh", {"-c", "exit 28"});
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->success());
  EXPECT_EQ(failed->code_text(), "Some(28)");

  // $$ is the shell's own pid, so the shell sends SIGKILL to itself and never gets to return a
  // status.
  auto killed = run_tool("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->success());
  EXPECT_EQ(killed->signal, SIGKILL);
  EXPECT_EQ(killed->code_text(), "None");
}

// A program that never stops writing is stopped at the limit instead of filling the memory;
// output within the limit is untouched.
TEST(RunTool, StopsAProgramWhoseOutputPassesTheLimit) {
  // The cap is 1024 * 1024 = 1,048,576 bytes; yes writes forever, so nothing but the cap can end
  // it.
  RunOptions capped;
  capped.max_stdout_bytes = 1024 * 1024;
  auto endless = run_tool("yes", {}, capped);
  ASSERT_TRUE(endless);
  EXPECT_TRUE(endless->stdout_over_limit);
  EXPECT_FALSE(endless->success());
  // Passing the cap ends the child with SIGKILL, which is why success() is false although yes
  // itself never failed.
  EXPECT_EQ(endless->signal, SIGKILL);
  // Reads come in chunks, so some bytes past the cap may be kept, but never twice the cap.
  EXPECT_LT(endless->stdout_bytes.size(), 2u * 1024 * 1024);

  // Exactly 1,048,576 bytes equals the cap: reaching the limit is not passing it, so the output is
  // kept whole and the run succeeds.
  auto within = run_tool("head", {"-c", "1048576", "/dev/zero"}, capped);
  ASSERT_TRUE(within);
  EXPECT_FALSE(within->stdout_over_limit);
  EXPECT_TRUE(within->success());
  EXPECT_EQ(within->stdout_bytes.size(), 1024u * 1024);
}

// Through a shell, $HOME, the semicolon, the backticks and the quotes would be expanded or split;
// printf "%s" echoes its one argument byte for byte, so equality shows the text arrived as a
// single argv entry.
TEST(RunTool, ArgumentsArePassedAsGivenWithoutAShell) {
  const std::string tricky = "a b \"c\" $HOME; `x` 'ü'\nline";
  auto r = run_tool("printf", {"%s", tricky});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_bytes, tricky);
}

// A program that cannot be found gives the error side of the returned value, not a result with a
// failing code; ENOENT is 2, and curl_start_error_text formats it as "(os error 2)".
TEST(RunTool, MissingProgramIsAStartError) {
  auto r = run_tool("zanli-no-such-program", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().os_error, ENOENT);
  EXPECT_EQ(curl_start_error_text(r.error()),
            "Failed to run curl: No such file or directory (os error 2)");
}

// Both streams carry far more than a pipe buffer holds, so a reader that drained one pipe to its
// end before the other would deadlock once the child blocked writing the other. The expected
// totals are 5,000,000 + 2,000,000 = 7,000,000 bytes on stdout and 3,000,000 on stderr.
TEST(RunTool, LargeOutputOnBothPipesDoesNotBlock) {
  auto r = run_tool("sh", {"-c",
                           "head -c 5000000 /dev/zero; head -c 3000000 /dev/zero >&2; "
                           "head -c 2000000 /dev/zero"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_bytes.size(), 7000000u);
  EXPECT_EQ(r->stderr_bytes.size(), 3000000u);
}

TEST(RunTool, StandardInputIsNullUnlessGiven) {
  // Without stdin_bytes, cat must see end of input at once; if the child read the test runner's
  // input it could wait forever.
  auto none = run_tool("cat", {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->stdout_bytes, "");
  RunOptions options;
  // Three million bytes exceed a pipe buffer, so input has to be written while output is read, or
  // parent and child would block each other.
  options.stdin_bytes = std::string(3'000'000, 'x');
  auto fed = run_tool("wc", {"-c"}, options);
  ASSERT_TRUE(fed);
  EXPECT_EQ(std::stoul(fed->stdout_bytes), 3'000'000u);
}

TEST(RunTool, InvalidUtf8OutputIsDecodedLossily) {
  // printf turns \377 and \303 into a lone 0xFF byte and a lone 0xC3 lead byte, neither valid
  // UTF-8; stdout_text replaces each with U+FFFD, encoded as EF BF BD.
  auto r = run_tool("printf", {"a\\377b\\303"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_text(),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(RunTool, StatusOnlyAndBackgroundStarts) {
  // run_tool_status gives only the exit status, and a missing program again yields the error side.
  auto status = run_tool_status("sh", {"-c", "exit 3"});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->exit_code, 3);
  EXPECT_FALSE(run_tool_status("zanli-no-such-program", {}));

  auto child = start_background("sleep", {"30"});
  ASSERT_TRUE(child);
  const pid_t pid = child->pid();
  EXPECT_FALSE(child->has_exited());
  // kill_and_reap both signals and waits for the child; an unreaped child would stay a zombie
  // whose pid still answers kill(pid, 0), so the failing call proves it was reaped.
  child->kill_and_reap();
  EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
}

TEST(RunTool, NewProcessGroupWhenAsked) {
  RunOptions options;
  // With process_group set to 0 the child must lead a new group of its own, so ps reports a group
  // id equal to the shell's pid.
  options.process_group = 0;
  auto r = run_tool("sh", {"-c", "ps -o pgid= -p $$; echo $$"}, options);
  ASSERT_TRUE(r);
  std::istringstream lines(r->stdout_bytes);
  long pgid = 0, pid = 0;
  lines >> pgid >> pid;
  EXPECT_EQ(pgid, pid);
}

// Every argument vector of every process on the machine, to prove a secret is in none.
std::string all_command_lines() {
  // Only /proc entries whose names start with a digit are processes; each cmdline holds that
  // process's arguments joined by NUL bytes, and a process that exits between readdir and the read
  // yields no file and is skipped.
  std::string all;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    if (auto cmdline = read_file(std::string("/proc/") + entry->d_name + "/cmdline")) {
      all += *cmdline;
      all += '\n';
    }
  }
  closedir(proc);
  return all;
}

// A deadline ends a program that hangs, together with what it started (a shell's child keeps
// the output pipes open), and keeps what it wrote; one already past starts nothing.
TEST(RunTool, ADeadlineKillsTheProgramAndItsChildren) {
  // The shell writes its background sleep's pid to a file, so the test can check afterwards that
  // this grandchild was killed too, not only the shell.
  test::TempDir dir;
  const std::string child_pid = dir.file("child.pid");
  RunOptions options;
  options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // The shell waits on sleep 600, so only the 300 ms deadline can end it; "started" is written
  // before that and must still be in the result.
  const auto result =
      run_shell("echo started; sleep 600 & echo $! > '" + child_pid + "'; wait", options);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timed_out);
  EXPECT_FALSE(result->success());
  EXPECT_EQ(result->signal, SIGKILL);
  EXPECT_EQ(result->stdout_bytes, "started\n");
  const std::string pid = read_file(child_pid).value_or("");
  ASSERT_FALSE(pid.empty());
  // Killed too (at most a zombie until its new parent reaps it).
  const std::string stat =
      read_file("/proc/" + pid.substr(0, pid.size() - 1) + "/stat").value_or("");
  // The pid file ends in a newline, which the substr drops. A missing stat file means the process
  // is gone; state Z after the parenthesised name means it is dead and only waits to be reaped.
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;

  // A program that closes its output but does not end is not waited for past the deadline.
  options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // Once its output goes to /dev/null the shell no longer holds the pipes and they close early;
  // closed pipes must not count as the end of the program, so the deadline still has to stop it.
  const auto silent = run_shell("exec >/dev/null 2>&1; sleep 600", options);
  ASSERT_TRUE(silent);
  EXPECT_TRUE(silent->timed_out);

  // The deadline is already behind us, so nothing is started: there is no exit code and timed_out
  // is set.
  const auto quick = run_tool("true", {}, options);  // its deadline has passed by now
  ASSERT_TRUE(quick);
  EXPECT_TRUE(quick->timed_out);
  EXPECT_FALSE(quick->exit_code);

  // The same options object is reused, so the deadline must be moved forward before a run that is
  // meant to finish.
  options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto in_time = run_shell("echo done", options);
  ASSERT_TRUE(in_time);
  EXPECT_TRUE(in_time->success());
  EXPECT_EQ(in_time->stdout_bytes, "done\n");
}

// The reply is held back for 1500 ms, which keeps curl running while the watcher thread reads
// every command line on the machine.
TEST(RunCurl, SecretsAndBodyTravelPrivatelyAndArriveUnchanged) {
  test::IsolatedEnvironment env;
  test::FakeHttpServer server;
  server.on(
      "/v1",
      test::ScriptedResponse{
          200, "{\"ok\":true}", "application/json", {}, std::chrono::milliseconds(1500), false});
  const std::string key = "AIwvTgCycaspDwb381";
  const std::string body = "{\"text\":\"quotes \\\" and\nnew lines, Tiếng Việt 🤖\"}";
  CurlCall call;
  call.options = {"-4", "-s", "-X", "POST", "--connect-timeout", "10", "--max-time", "45"};
  // The key appears both in the URL and in a header, the two values a plain call would put on
  // curl's command line.
  call.url = server.base_url() + "/v1/models/x:generateContent?key=" + key;
  call.headers = {"Content-Type: application/json", "Authorization: Bearer " + key};
  call.body = body;

  std::string seen_while_running;
  // The watcher waits until the server has the request, so its snapshot is taken while curl is in
  // the middle of the call.
  std::thread watcher([&] {
    server.wait_for_requests(1, std::chrono::seconds(20));
    seen_while_running = all_command_lines();
  });
  auto r = run_curl(call);
  watcher.join();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success()) << r->code_text();
  EXPECT_EQ(r->stdout_bytes, "{\"ok\":true}");

  ASSERT_EQ(server.request_count(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/models/x:generateContent?key=" + key);
  EXPECT_EQ(request.header("authorization"), "Bearer " + key);
  EXPECT_EQ(request.header("content-type"), "application/json");
  EXPECT_EQ(request.body, body);

  // Finding "curl" shows the snapshot caught curl running, which is what makes the key's absence
  // meaningful.
  EXPECT_NE(seen_while_running.find("curl"), std::string::npos);
  EXPECT_EQ(seen_while_running.find(key), std::string::npos);
  // The private body file is gone afterwards.
  EXPECT_TRUE(std::filesystem::is_empty(env.tmp().path()));
}

TEST(RunCurl, LargeBodiesAndFormFields) {
  test::IsolatedEnvironment env;
  test::FakeHttpServer server;
  server.set_fallback({200, "ok", "text/plain", {}, {}});
  CurlCall call;
  call.options = {"-4", "-s", "-X", "POST"};
  call.url = server.base_url() + "/big";
  // 600,000 bytes is far longer than a single command-line argument may be, so the body must reach
  // curl another way and arrive intact.
  call.body = std::string(600'000, 'b');
  auto big = run_curl(call);
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->success()) << big->code_text();

  const std::string audio = env.tmp().write("clip.wav", "RIFFdata");
  CurlCall form;
  form.options = {"-4", "-s"};
  form.url = server.base_url() + "/form";
  form.headers = {"Authorization: Bearer sk-test"};
  // The "@" form sends the file's contents as a multipart part, which is why the request body must
  // contain the WAV bytes.
  form.form_fields = {"file=@" + audio, "model=whisper-1"};
  auto posted = run_curl(form);
  ASSERT_TRUE(posted);
  EXPECT_TRUE(posted->success());

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, std::string(600'000, 'b'));
  EXPECT_NE(requests[1].header("content-type").find("multipart/form-data"), std::string::npos);
  EXPECT_NE(requests[1].body.find("RIFFdata"), std::string::npos);
  EXPECT_NE(requests[1].body.find("whisper-1"), std::string::npos);
}

// curl reads its config line by line and its values as C strings: a NUL or a line break in a
// value would make it ask something else than the caller built and checked.
TEST(RunCurl, ValuesCurlWouldReadOtherwiseAreRefusedBeforeItRuns) {
  test::IsolatedEnvironment env;
  test::FakeHttpServer server;
  server.set_fallback({200, "reached", "text/plain", {}, {}});
  const std::string base = server.base_url();
  const std::string nul(1, '\0');
  // Each of the eight calls puts a NUL, a CR/LF, a tab or a DEL into a URL, a header, a form field
  // or an option. Every one must fail with EINVAL (22) before curl starts, which the zero request
  // count afterwards confirms.
  std::vector<CurlCall> calls(8);
  calls[0].url = base + "/a" + nul + "/b";
  calls[1].url = base + "/a\r\nurl = " + base + "/other";
  calls[2].url = base + "/a\tb";
  calls[3].url = base + "/a\x7f";
  calls[4].url = base + "/h";
  calls[4].headers = {"Authorization: Bearer k\r\nX-Injected: 1"};
  calls[5].url = base + "/h";
  calls[5].headers = {"Authorization: Bearer k" + nul + "tail"};
  calls[6].url = base + "/f";
  calls[6].form_fields = {"model=whisper-1\nform = \"file=@/etc/passwd\""};
  calls[7].url = base + "/o";
  calls[7].options = {"-A", "agent" + nul + "tail"};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    calls[i].options.insert(calls[i].options.begin(), {"-4", "-s"});
    const auto ran = run_curl(calls[i]);
    ASSERT_FALSE(ran) << i;
    EXPECT_EQ(curl_start_error_text(ran.error()),
              "Failed to run curl: Invalid argument (os error 22)");
  }
  EXPECT_EQ(server.request_count(), 0u);

  // A tab inside a header value is ordinary text and goes out as written.
  CurlCall tabbed;
  tabbed.options = {"-4", "-s"};
  tabbed.url = base + "/t";
  // A tab and a DEL are refused in a URL, yet a tab in a header value is accepted and sent, so
  // what is refused depends on the kind of value.
  tabbed.headers = {"X-Note: a\tb"};
  const auto ran = run_curl(tabbed);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->stdout_bytes, "reached");
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].header("x-note"), "a\tb");
}

TEST(RunCurl, TimeOutAndMissingCurlAreReported) {
  test::FakeHttpServer server;
  // The server waits 3000 ms while --max-time allows 1 s, so curl itself gives up and exits with
  // its timeout code 28; that is a result, not a start error.
  server.set_fallback({200, "late", "text/plain", {}, std::chrono::milliseconds(3000)});
  CurlCall call;
  call.options = {"-4", "-s", "--max-time", "1"};
  call.url = server.base_url() + "/slow";
  auto r = run_curl(call);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code_text(), "Some(28)");

  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  // With PATH pointing nowhere, curl cannot be found. PATH is restored before any assertion, so a
  // failing check cannot leave later tests without it.
  setenv("PATH", "/nonexistent", 1);
  auto missing = run_curl(call);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(curl_start_error_text(missing.error()),
            "Failed to run curl: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zanli
