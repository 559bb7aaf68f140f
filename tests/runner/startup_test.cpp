#include <gtest/gtest.h>

#include <filesystem>

#include "net/local_ip.h"
#include "options/runner_options.h"
#include "runner/runner_harness.h"

namespace zanli::test {
namespace {

using runner::choose_settings_path;
using runner::parse_runner_options;
using runner::RunnerOptions;

TEST(RunnerOptions, FollowEveryParsingRule) {
  struct Case {
    std::vector<std::string> args;
    std::uint16_t port;
    std::string www_dir;
    std::string settings;
  };
  const std::vector<Case> cases{
      {{}, 4549, "www", "settings.json"},
      {{"--port", "8080", "--port", "9090"}, 9090, "www", "settings.json"},
      {{"--port", "+80"}, 80, "www", "settings.json"},
      {{"--port", "65535"}, 65535, "www", "settings.json"},
      {{"--port", "65536"}, 4549, "www", "settings.json"},
      {{"--port", "80a"}, 4549, "www", "settings.json"},
      {{"--port", "+"}, 4549, "www", "settings.json"},
      {{"--port", "-"}, 4549, "www", "settings.json"},
      {{"--port", "-5"}, 4549, "www", "settings.json"},
      {{"--port", ""}, 4549, "www", "settings.json"},
      {{"--port", "++80"}, 4549, "www", "settings.json"},
      {{"--port", "8080", "--port", "bad"}, 8080, "www", "settings.json"},
      {{"--port"}, 4549, "www", "settings.json"},
      {{"--www-dir", "/a", "--port"}, 4549, "/a", "settings.json"},
      {{"--verbose", "--www-dir", "w2", "x", "--settings", "s.json"}, 4549, "w2", "s.json"},
      {{"--www-dir", "--port", "8080"}, 4549, "--port", "settings.json"},
      {{"--settings", "a.json", "--settings", "b.json"}, 4549, "www", "b.json"},
  };
  for (const auto& c : cases) {
    const RunnerOptions options = parse_runner_options(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(options.port, c.port) << shown;
    EXPECT_EQ(options.www_dir, c.www_dir) << shown;
    EXPECT_EQ(options.settings_path, c.settings) << shown;
  }
}

TEST(RunnerOptions, SettingsPathFollowsTheWebDirectorysParent) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("x/www"));
  const std::string x = dir.file("x");
  struct Case {
    std::string www_dir;
    std::string settings;
    std::string expected;
  };
  const std::vector<Case> cases{
      {x + "/www", "settings.json", x + "/settings.json"},
      {x + "/www/", "settings.json", x + "/settings.json"},
      {x + "/www/.", "settings.json", x + "/settings.json"},
      {x + "/www", "/tmp/s.json", "/tmp/s.json"},
      {x + "/www", "./settings.json", "./settings.json"},  // not the default, compared as paths
      {"www", "settings.json", "settings.json"},
      {"./www", "settings.json", "./settings.json"},
      {dir.file("missing/www"), "settings.json", "settings.json"},
      {"/", "settings.json", "settings.json"},
  };
  for (const auto& c : cases) {
    RunnerOptions options;
    options.www_dir = c.www_dir;
    options.settings_path = c.settings;
    EXPECT_EQ(choose_settings_path(options), c.expected) << c.www_dir << " " << c.settings;
  }
}

TEST(RunnerStartup, PrintsTheBannerAndLoadsTheSettingsBesideTheWebDirectory) {
  Daemon::Setup setup;
  // The daemon's load repairs this model and writes the file back.
  setup.settings_text =
      R"({"provider":"gemini","gemini_key":"AIzaSyKEPT","model":"gemini-2.5-flash"})";
  Daemon daemon(setup);

  const std::string rule(60, '=');
  const std::string expected =
      rule + "\n  ZANLI-AI Runner Daemon Starting\n" +
      "  Local Address:     http://0.0.0.0:" + std::to_string(daemon.port()) + "\n" +
      "  Phone Companion:   http://" + discover_local_ip() + ":" + std::to_string(daemon.port()) +
      "\n" + "  Serving Assets:    " + daemon.www_dir() + "\n" + rule + "\n";
  EXPECT_EQ(daemon.program().output(), expected);

  const Reply settings = daemon.get("/api/settings");
  EXPECT_NE(settings.body.find(R"("gemini_key":"******KEPT")"), std::string::npos) << settings.body;
  EXPECT_NE(read_text(daemon.settings_path()).find(R"("model": "gemini-3.8-flash")"),
            std::string::npos);
}

TEST(RunnerStartup, AnExplicitSettingsFileWinsOverTheWebDirectorysParent) {
  TempDir elsewhere;
  const std::string path = elsewhere.write("s.json", R"({"theme":"light"})");
  Daemon::Setup setup;
  setup.settings_text = R"({"theme":"beside-www"})";
  setup.extra_args = {"--settings", path};
  Daemon daemon(setup);
  EXPECT_NE(daemon.get("/api/settings").body.find(R"("theme":"light")"), std::string::npos);
}

TEST(RunnerStartup, ASecondDaemonOnTheSamePortReportsTheBindFailure) {
  Daemon first;
  TempDir dir;
  RunningProgram second(ZANLI_RUNNER_BIN, {"--port", std::to_string(first.port()), "--www-dir",
                                           dir.path(), "--settings", dir.file("s.json")});
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), 1);
  EXPECT_NE(
      second.output().find("  Local Address:     http://0.0.0.0:" + std::to_string(first.port())),
      std::string::npos);
  EXPECT_EQ(second.error_output(),
            "Failed to bind ZANLI-AI server on 0.0.0.0:" + std::to_string(first.port()) +
                ": Address already in use (os error 98)\n");
  // The first one is unharmed.
  EXPECT_EQ(first.get("/api/status").status, 200);
}

}  // namespace
}  // namespace zanli::test
