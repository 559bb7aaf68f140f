// Installs killed with SIGKILL at every step boundary and at random moments: the app's install
// (archive and single program) and the daemon's apply, each run by install_driver in a fresh
// copy of a console's app folder. After every kill the real launch.sh must still start a whole
// program on both widths, and the user's settings.json must be exactly as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "digest/sha256.h"
#include "files/files.h"
#include "process/run_tool.h"
#include "support/fake_http_server.h"
#include "support/process.h"
#include "support/random_seed.h"
#include "support/temp_dir.h"

namespace zanli::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t PROGRAM_BYTES = 200000 + 1000;  // above the app's minimum download size
constexpr int RANDOM_KILLS_PER_PROGRAM = 200;
const std::string SETTINGS =
    "{\n  \"provider\": \"gemini\",\n  \"gemini_key\": \"AIzaSyKEEPTHISKEY\"\n}";

// A stand-in app program: notes its name where launch.sh's environment points, then ends. The
// padding after "exit" makes it as large as a real download must be.
std::string stand_in(const std::string& name, std::size_t size = 0) {
  std::string text = "#!/bin/sh\necho " + name + " >> \"$ZANLI_TMP_DIR/ran\"\nexit 0\n";
  if (text.size() + 2 < size) text += "#" + std::string(size - text.size() - 2, 'x') + "\n";
  return text;
}

void write_program(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(replace_file_atomically(path, content, 0755));
}

ScriptedResponse file_answer(const std::string& bytes) {
  ScriptedResponse response;
  response.body = bytes;
  response.content_type = "application/octet-stream";
  return response;
}

enum class Kind { AppArchive, AppProgram, Daemon };

const char* name_of(Kind kind) {
  switch (kind) {
    case Kind::AppArchive:
      return "app archive";
    case Kind::AppProgram:
      return "app program";
    case Kind::Daemon:
      return "daemon apply";
  }
  return "?";
}

class InstallKills : public ::testing::Test {
 protected:
  InstallKills() {
    const std::string launch = std::string(ZANLI_SOURCE_DIR) + "/packaging/launch.sh";
    // The console as installed: old programs, the user's settings.
    write_program(console_ + "/bin/zanli-ai-native64", stand_in("old64"));
    write_program(console_ + "/bin/zanli-ai-native32", stand_in("old32"));
    write_program(console_ + "/bin/zanli-ai-native", stand_in("old"));
    for (const char* runner : {"zanli-ai-runner64", "zanli-ai-runner32"}) {
      write_program(console_ + "/bin/" + runner, "#!/bin/sh\nexit 0\n");
    }
    fs::copy_file(launch, console_ + "/launch.sh");
    root_.write("console/settings.json", SETTINGS);
    root_.write("console/www/index.html", "<html>old</html>");
    for (const char* bits : {"64", "32"}) {
      fs::create_directories(root_.file(std::string("tools") + bits));
      write_script(root_.file(std::string("tools") + bits + "/uname"),
                   std::string("echo ") + (std::string(bits) == "64" ? "aarch64" : "armv7l"));
    }

    // The update server: a single program, and an archive with new programs of both widths
    // (not the generic name) and a settings file of its own that must not replace the user's.
    program_ = stand_in("new64", PROGRAM_BYTES);
    const std::string source = root_.file("archive");
    write_program(source + "/bin/zanli-ai-native64", program_);
    write_program(source + "/bin/zanli-ai-native32", stand_in("new32", PROGRAM_BYTES));
    fs::copy_file(launch, source + "/launch.sh");
    root_.write("archive/settings.json", "{}");
    root_.write("archive/www/index.html", "<html>new</html>");
    const auto zipped =
        run_shell("cd '" + source + "' && zip -q -r -0 '" + root_.file("release.zip") + "' .");
    EXPECT_TRUE(zipped.ok() && zipped->success());
    archive_ = read_file(root_.file("release.zip")).value_or("");

    server_.on("/release.zip", file_answer(archive_), true);
    server_.on("/downloads/zanli-ai-native64", file_answer(program_), true);
    ScriptedResponse manifest;
    manifest.body =
        nlohmann::json{{"version", "9.9.9"},
                       {"download_url", server_.base_url() + "/downloads/zanli-ai-native64"},
                       {"sha256", sha256_hex(program_)}}
            .dump();
    server_.on("/ota/zanli-ai.json", manifest, true);
  }

  // A fresh copy of the console for one run.
  void fresh_console() {
    fs::remove_all(run_dir_);
    fs::create_directories(tmp_);
    fs::copy(console_, app_, fs::copy_options::recursive);
  }

  std::unique_ptr<RunningProgram> start_driver(Kind kind, long kill_at) {
    std::vector<std::string> args;
    if (kind == Kind::Daemon) {
      args = {"daemon"};
    } else {
      const bool archive = kind == Kind::AppArchive;
      const std::string& bytes = archive ? archive_ : program_;
      args = {"app",
              server_.base_url() + (archive ? "/release.zip" : "/downloads/zanli-ai-native64"),
              sha256_hex(bytes)};
    }
    if (kill_at > 0) args.push_back(std::to_string(kill_at));
    return std::make_unique<RunningProgram>(
        ZANLI_INSTALL_DRIVER, args,
        std::map<std::string, std::string>{{"ZANLI_APP_DIR", app_},
                                           {"ZANLI_TMP_DIR", tmp_},
                                           {"ZANLI_SYSROOT", run_dir_},
                                           {"ZANLI_UPDATE_SERVER", server_.base_url()}});
  }

  // What a console of each width would start now, through the real launch.sh: one whole
  // program, old or new. And the user's settings untouched.
  void expect_console_starts(const std::string& when) {
    EXPECT_EQ(read_file(app_ + "/settings.json"), SETTINGS) << when;
    for (const std::string bits : {"64", "32"}) {
      fs::remove(tmp_ + "/ran");
      RunningProgram launch("sh", {app_ + "/launch.sh"},
                            {{"ZANLI_TMP_DIR", tmp_},
                             {"PATH", root_.file("tools" + bits) + ":" + std::getenv("PATH")}},
                            app_);
      ASSERT_EQ(launch.wait(120s), 0) << when;
      const std::string ran = read_file(tmp_ + "/ran").value_or("");
      EXPECT_TRUE(ran == "old" + bits + "\n" || ran == "new" + bits + "\n")
          << when << ", " << bits << "-bit console started: '" << ran << "' " << launch.output();
    }
  }

  // A run that was not killed installed everything.
  void expect_installed(Kind kind, const RunningProgram& driver) {
    const std::string done = kind == Kind::Daemon ? "\"success\":true" : "installed\n";
    EXPECT_NE(driver.output().find(done), std::string::npos) << driver.output();
    EXPECT_EQ(read_file(app_ + "/bin/zanli-ai-native64"), program_);
    if (kind == Kind::AppArchive) {
      EXPECT_EQ(read_file(app_ + "/bin/zanli-ai-native"), stand_in("old"));
      EXPECT_EQ(read_file(app_ + "/www/index.html"), "<html>new</html>");
    } else {
      EXPECT_EQ(read_file(app_ + "/bin/zanli-ai-native"), program_);
    }
  }

  // Kills the install at its first, second, ... step boundary until one run gets through.
  // Returns the number of boundaries.
  long kill_at_every_step(Kind kind) {
    for (long step = 1; step < 100; ++step) {
      fresh_console();
      auto driver = start_driver(kind, step);
      const int status = driver->wait(120s);
      const std::string when =
          std::string(name_of(kind)) + " killed at step " + std::to_string(step);
      if (status == 0) {
        expect_installed(kind, *driver);
        expect_console_starts(std::string(name_of(kind)) + " not killed");
        return step - 1;
      }
      EXPECT_EQ(status, 128 + SIGKILL) << when << driver->error_output();
      expect_console_starts(when);
      if (HasFatalFailure()) return step;
    }
    ADD_FAILURE() << "the install never got through";
    return 0;
  }

  // One whole install, timed.
  std::chrono::microseconds time_one_install(Kind kind) {
    fresh_console();
    const auto start = std::chrono::steady_clock::now();
    auto driver = start_driver(kind, 0);
    EXPECT_EQ(driver->wait(120s), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  // Kills each run after a random time within (a little beyond) one install's duration. The
  // duration is the fastest of three, so later runs on a busy machine only make kills land
  // earlier. Returns how many runs the kill interrupted.
  int kill_at_random(Kind kind, int runs, std::mt19937& random) {
    auto fastest = time_one_install(kind);
    for (int i = 0; i < 2; ++i) fastest = std::min(fastest, time_one_install(kind));
    std::uniform_int_distribution<long> delay_us(0, fastest.count() * 6 / 5);
    int interrupted = 0;
    for (int run = 0; run < runs; ++run) {
      fresh_console();
      const auto delay = std::chrono::microseconds(delay_us(random));
      auto driver = start_driver(kind, 0);
      std::this_thread::sleep_for(delay);
      ::kill(-driver->pid(), SIGKILL);  // the whole group: curl and unzip die with it
      const int status = driver->wait(120s);
      if (status == 128 + SIGKILL) ++interrupted;
      expect_console_starts(std::string(name_of(kind)) + " run " + std::to_string(run) +
                            " killed after " + std::to_string(delay.count()) + " us");
      if (HasFailure()) break;
    }
    return interrupted;
  }

  TempDir root_;
  std::string console_ = root_.file("console");
  std::string run_dir_ = root_.file("run");
  std::string app_ = run_dir_ + "/app";
  std::string tmp_ = run_dir_ + "/tmp";
  std::string program_, archive_;
  FakeHttpServer server_;
};

TEST_F(InstallKills, AtEveryStepBoundary) {
  for (const Kind kind : {Kind::AppArchive, Kind::AppProgram, Kind::Daemon}) {
    // Download, checks, flushes, and for each replaced program its backup, trial and rename.
    const long boundaries = kill_at_every_step(kind);
    std::printf("%s: killed at each of its %ld step boundaries\n", name_of(kind), boundaries);
    EXPECT_GE(boundaries, 6) << name_of(kind);
  }
}

TEST_F(InstallKills, AppInstallAtRandomMoments) {
  const unsigned seed = test::test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int half = RANDOM_KILLS_PER_PROGRAM / 2;
  const int interrupted = kill_at_random(Kind::AppArchive, half, random) +
                          kill_at_random(Kind::AppProgram, half, random);
  std::printf("%d of %d kills landed inside an install\n", interrupted, 2 * half);
  // The kills really land inside installs, not only after them.
  EXPECT_GE(interrupted, RANDOM_KILLS_PER_PROGRAM / 4);
}

TEST_F(InstallKills, DaemonApplyAtRandomMoments) {
  const unsigned seed = test::test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int interrupted = kill_at_random(Kind::Daemon, RANDOM_KILLS_PER_PROGRAM, random);
  std::printf("%d of %d kills landed inside an install\n", interrupted, RANDOM_KILLS_PER_PROGRAM);
  EXPECT_GE(interrupted, RANDOM_KILLS_PER_PROGRAM / 4);
}

}  // namespace
}  // namespace zanli::test
