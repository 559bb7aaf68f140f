#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "files/files.h"
#include "install/install_steps.h"
#include "support/process.h"
#include "support/small_card.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zanli {
namespace {

// An app folder laid out as on the SD card, with stand-in programs that log what happens.
class LaunchScript : public ::testing::Test {
 protected:
  test::TempDir sd, tmp, tools;
  std::string app = sd.file("Apps/zanli-ai");
  std::string log = sd.file("log.txt");

  void SetUp() override {
    std::filesystem::create_directories(app + "/bin");
    std::filesystem::copy_file(std::string(ZANLI_SOURCE_DIR) + "/packaging/launch.sh",
                               app + "/launch.sh");
    // The app: the first run installs an "update" (marker) and exits, the second exits for good.
    for (const char* bits : {"64", "32"}) {
      test::write_script(
          app + "/bin/zanli-ai-native" + std::string(bits),
          "echo \"native" + std::string(bits) + " $(pwd)\" >> " + log +
              "\n"
              "runs=$(grep -c native " +
              log +
              ")\n"
              "[ \"$runs\" -eq 1 ] && printf 1 > \"$ZANLI_TMP_DIR/zanli-ai-restart\"\n"
              "exit 0");
      test::write_script(app + "/bin/zanli-ai-runner" + std::string(bits),
                         "echo \"runner" + std::string(bits) + " $*\" >> " + log +
                             "\nprintf $$ > " + sd.file("runner.pid") +
                             "\nwhile :; do sleep 1; done");
    }
  }

  void use_machine(const std::string& machine) {
    test::write_script(tools.file("uname"), "echo " + machine);
  }

  int launch(const std::string& how, const std::string& working_dir) {
    test::RunningProgram script(
        "sh", {how},
        {{"ZANLI_TMP_DIR", tmp.path()}, {"PATH", tools.path() + ":" + std::getenv("PATH")}},
        working_dir);
    const int status = script.wait(std::chrono::seconds(60));
    output = script.output();
    return status;
  }

  std::string program64() const { return app + "/bin/zanli-ai-native64"; }

  // An app that logs its name and run number, then behaves by its run number: `ends` holds
  // one shell command per run ("exit 0", "kill -KILL $$", "sleep 11; exit 101"...).
  void write_app(const std::string& path, const std::string& name,
                 const std::vector<std::string>& ends) {
    // "app_" keeps the name from matching a folder name in the runner's line.
    std::string body = "echo app_" + name + " >> " + log + "\nruns=$(grep -c app_" + name + " " +
                       log + ")\ncase $runs in\n";
    for (std::size_t i = 0; i < ends.size(); ++i) {
      body += "  " + std::to_string(i + 1) + ") " + ends[i] + " ;;\n";
    }
    body += "esac\nexit 0";
    test::write_script(path, body);
  }

  // As the installer leaves it: the new program on trial, the old one kept as its backup.
  void install_on_trial(const std::vector<std::string>& new_ends) {
    write_app(program64(), "new", new_ends);
    write_app(program64() + ".bak", "old", {"exit 0"});
    std::ofstream(program64() + ".trial") << "1700000000 42\n";
  }

  std::string output;

  std::string log_text() { return read_file(log).value_or(""); }

  // The app's runs in the log, without the runner's line (it may land anywhere).
  std::string app_runs() {
    std::istringstream lines(log_text());
    std::string line, runs;
    while (std::getline(lines, line)) {
      if (!line.starts_with("runner")) runs += line + "\n";
    }
    return runs;
  }
};

TEST_F(LaunchScript, RestartsOnTheMarkerAndStopsItsRunner) {
  use_machine("aarch64");
  ASSERT_EQ(launch("./launch.sh", app), 0);
  const std::string text = log_text();
  // The runner starts in the background, so its line may come before or after the app's.
  const std::string runner_line = "runner64 --www-dir " + app + "/www\n";
  const std::string app_line = "native64 " + app + "\n";
  EXPECT_EQ(text.size(), runner_line.size() + 2 * app_line.size()) << text;
  const auto runner_at = text.find(runner_line);
  ASSERT_NE(runner_at, std::string::npos) << text;
  // The runner's line can land anywhere, even between the two runs of the app.
  std::string app_runs = text;
  app_runs.erase(runner_at, runner_line.size());
  EXPECT_EQ(app_runs, app_line + app_line) << text;
  EXPECT_FALSE(file_exists(tmp.file("zanli-ai-restart")));
  EXPECT_FALSE(file_exists(tmp.file("zanli-ai-runner.pid")));
  // The runner the script started is gone (it wrote its pid when it started).
  const auto pid_text = read_file(sd.file("runner.pid"));
  ASSERT_TRUE(pid_text);
  const std::string proc = "/proc/" + *pid_text;
  EXPECT_TRUE(
      test::wait_until([&] { return !std::filesystem::exists(proc); }, std::chrono::seconds(5)));
}

TEST_F(LaunchScript, PicksThe32BitProgramsAndWorksFromAnotherFolder) {
  use_machine("armv7l");
  ASSERT_EQ(launch(app + "/launch.sh", sd.path()), 0);
  const std::string text = log_text();
  EXPECT_NE(text.find("runner32 --www-dir " + app + "/www"), std::string::npos);
  EXPECT_NE(text.find("native32 " + app), std::string::npos);
  EXPECT_EQ(text.find("64"), std::string::npos);
}

TEST_F(LaunchScript, StopsARunnerLeftOverFromAnEarlierLaunch) {
  use_machine("aarch64");
  test::RunningProgram old_runner(app + "/bin/zanli-ai-runner64", {"--www-dir", "x"});
  ASSERT_TRUE(old_runner.running());
  // Until the stand-in runner runs its script (it writes its pid), the process is still this test.
  ASSERT_TRUE(test::wait_until(
      [&] { return read_file(sd.file("runner.pid")) == std::to_string(old_runner.pid()); }));
  std::ofstream(tmp.file("zanli-ai-runner.pid")) << old_runner.pid();
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_NE(old_runner.wait(std::chrono::seconds(10)), -1);
}

TEST_F(LaunchScript, ANewProgramThatFailsTwiceAtStartIsReplacedByItsBackup) {
  use_machine("aarch64");
  install_on_trial({"kill -KILL $$", "exit 101"});
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_EQ(app_runs(), "app_new\napp_new\napp_old\n");
  EXPECT_EQ(output,
            "[Launch] zanli-ai-native64 ended abnormally twice on its trial; restored "
            "zanli-ai-native64.bak\n");
  EXPECT_NE(read_file(program64()).value_or("").find("echo app_old"), std::string::npos);
  EXPECT_FALSE(file_exists(program64() + ".bak"));
  EXPECT_FALSE(file_exists(program64() + ".trial"));
}

TEST_F(LaunchScript, OnlyAbnormalEndsInARowCount) {
  use_machine("aarch64");
  install_on_trial({"kill -KILL $$", "exit 0", "kill -KILL $$"});
  // A normal end (the user left) ends the launch; the next launch starts it again.
  ASSERT_EQ(launch("./launch.sh", app), 0);
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_EQ(app_runs(), "app_new\napp_new\napp_new\napp_new\n");
  EXPECT_EQ(output, "");
  EXPECT_NE(read_file(program64()).value_or("").find("echo app_new"), std::string::npos);
  EXPECT_TRUE(file_exists(program64() + ".trial"));
}

TEST_F(LaunchScript, AProgramThatSurvivedItsTrialIsNeverPutBack) {
  use_machine("aarch64");
  install_on_trial({"sleep 11; kill -KILL $$", "kill -KILL $$", "kill -KILL $$"});
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_FALSE(file_exists(program64() + ".trial"));
  ASSERT_EQ(launch("./launch.sh", app), 0);
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_EQ(output, "");
  EXPECT_NE(read_file(program64()).value_or("").find("echo app_new"), std::string::npos);
  EXPECT_TRUE(file_exists(program64() + ".bak"));
}

TEST_F(LaunchScript, AMissingOrNotExecutableProgramStartsItsBackup) {
  use_machine("armv7l");
  const std::string program32 = app + "/bin/zanli-ai-native32";
  for (const char* how : {"missing", "not executable"}) {
    SCOPED_TRACE(how);
    std::filesystem::remove(log);
    write_app(program32 + ".bak", "old", {"exit 0"});
    if (std::string(how) == "missing") {
      std::filesystem::remove(program32);
    } else {
      write_app(program32, "new", {"exit 0"});
      std::filesystem::permissions(
          program32, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ASSERT_EQ(launch("./launch.sh", app), 0);
    EXPECT_EQ(output,
              "[Launch] zanli-ai-native32 is missing or not executable; starting "
              "zanli-ai-native32.bak\n");
    EXPECT_EQ(app_runs(), "app_old\n");
  }
}

// A program killed at once must be judged as such every time, however the shell schedules the
// script; a timer beside the program once let some of these runs pass their trial.
TEST_F(LaunchScript, AProgramThatCrashesAtOnceIsPutBackEveryTime) {
  use_machine("aarch64");
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    std::filesystem::remove(log);
    install_on_trial({});
    // Dies as soon as it starts, as a program that segfaults at once does.
    test::write_script(program64(), "kill -SEGV $$");
    ASSERT_EQ(launch("./launch.sh", app), 0);
    EXPECT_EQ(app_runs(), "app_old\n");
    EXPECT_NE(read_file(program64()).value_or("").find("echo app_old"), std::string::npos);
    EXPECT_FALSE(file_exists(program64() + ".trial"));
  }
}

// A program the system cannot run ends with 126 or 127 from the shell.
TEST_F(LaunchScript, AProgramThisMachineCannotRunIsPutBack) {
  use_machine("aarch64");
  for (const char* end : {"exit 126", "exit 127"}) {
    SCOPED_TRACE(end);
    std::filesystem::remove(log);
    install_on_trial({end, end});
    ASSERT_EQ(launch("./launch.sh", app), 0);
    EXPECT_EQ(app_runs(), "app_new\napp_new\napp_old\n");
  }
  // A real one: this machine's own program with its loader's name damaged, as a program built
  // for another system has no loader here.
  std::filesystem::remove(log);
  install_on_trial({});
  auto program = read_file("/bin/true");
  ASSERT_TRUE(program);
  const auto loader = program->find("ld-linux");
  ASSERT_NE(loader, std::string::npos);
  (*program)[loader] = 'X';
  ASSERT_TRUE(replace_file_atomically(program64(), *program, 0755));
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_EQ(app_runs(), "app_old\n");
  EXPECT_NE(read_file(program64()).value_or("").find("echo app_old"), std::string::npos);
  EXPECT_FALSE(file_exists(program64() + ".trial"));
}

TEST_F(LaunchScript, AnInstallDuringATrialKeepsTheTriedBackup) {
  use_machine("aarch64");
  install_on_trial({"exit 0"});
  const std::string first_stamp = read_file(program64() + ".trial").value_or("");
  // A newer program arrives before the one on trial has run its 10 s.
  const std::string download = app + "/bin/download";
  write_app(download, "newer", {"kill -KILL $$", "kill -KILL $$"});
  install_program_file(app + "/bin", download);
  EXPECT_NE(read_file(program64() + ".bak").value_or("").find("echo app_old"), std::string::npos);
  const std::string stamp = read_file(program64() + ".trial").value_or("");
  EXPECT_FALSE(stamp.empty());
  EXPECT_NE(stamp, first_stamp);
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_EQ(app_runs(), "app_newer\napp_newer\napp_old\n");
  EXPECT_NE(read_file(program64()).value_or("").find("echo app_old"), std::string::npos);
}

// On a read-only card the trial marker cannot count the failed starts, so the trial would never
// end and a crashing program would be started again and again. The trial ends at the first
// failed start instead: the backup runs once in its place, and the launch ends.
TEST_F(LaunchScript, ATrialOnAReadOnlyCardEndsAtTheFirstFailedStart) {
  use_machine("aarch64");
  test::SmallCard card(app);
  if (!card.mounted()) GTEST_SKIP() << "no permission to mount a tmpfs here";
  SetUp();  // the app folder again, on the card
  for (const char* backup_end : {"exit 0", ""}) {
    SCOPED_TRACE(backup_end);
    std::filesystem::remove(log);
    std::vector<std::string> crashes(20, "kill -KILL $$");
    install_on_trial(crashes);
    if (std::string(backup_end).empty()) std::filesystem::remove(program64() + ".bak");
    ASSERT_TRUE(card.make_read_only());

    ASSERT_EQ(launch("./launch.sh", app), 0);
    if (std::string(backup_end).empty()) {
      // No backup to fall back on: one start, then the launch ends.
      EXPECT_EQ(app_runs(), "app_new\n");
    } else {
      EXPECT_EQ(app_runs(), "app_new\napp_old\n");
      EXPECT_EQ(output,
                "[Launch] cannot update zanli-ai-native64.trial; starting zanli-ai-native64.bak "
                "once\n");
    }
    ASSERT_EQ(std::system(("mount -o remount,rw '" + app + "'").c_str()), 0);
  }
}

TEST_F(LaunchScript, APlantedLinkAtThePidFileIsNotFollowed) {
  use_machine("aarch64");
  // A link to where no file is yet: writing through it would create the file.
  const std::string victim = sd.file("victim.txt");
  std::filesystem::create_symlink(victim, tmp.file("zanli-ai-runner.pid"));
  ASSERT_EQ(launch("./launch.sh", app), 0);
  EXPECT_FALSE(std::filesystem::exists(victim));
}

}  // namespace
}  // namespace zanli
