// Writers of settings.json killed with SIGKILL at random moments: after every kill the file
// still parses and holds one complete record, keys intact.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "actions/shared_actions.h"
#include "files/files.h"
#include "proof/daemon_support.h"
#include "proof/proof_support.h"
#include "provider/provider.h"
#include "settings/ai_settings.h"
#include "state/app_state.h"
#include "support/process.h"

namespace zanli::test {
namespace {

const std::string GEMINI_KEY = "AIzaSyProofKeyForTheKillTest0123456789";
const std::string OPENAI_KEY = "sk-proof-key-for-the-kill-test-0123456789";

AiSettings settings_with_both_keys() {
  AiSettings s = default_settings();
  s.gemini_key = GEMINI_KEY;
  s.openai_key = OPENAI_KEY;
  s.theme = "light";
  s.voice_output = false;
  return s;
}

// The file as a reader finds it right after a kill: one whole record as the writer formats it,
// on one side or the other of a provider switch, with both keys kept.
void expect_one_complete_record(const std::string& path, SettingsFlavor flavor, int kill) {
  const std::optional<std::string> text = read_file(path);
  ASSERT_TRUE(text) << "settings file missing after kill " << kill;
  const Result<AiSettings> parsed = parse_settings(*text, flavor);
  ASSERT_TRUE(parsed) << "kill " << kill << ": " << parsed.error() << "\n" << *text;
  const AiSettings& s = *parsed;
  EXPECT_EQ(*text, format_settings(s, flavor)) << "kill " << kill;
  EXPECT_EQ(s.gemini_key, GEMINI_KEY) << "kill " << kill;
  EXPECT_EQ(s.openai_key, OPENAI_KEY) << "kill " << kill;
  EXPECT_EQ(s.theme, "light") << "kill " << kill;
  EXPECT_EQ(s.system_prompt, DEFAULT_SYSTEM_PROMPT) << "kill " << kill;
  const bool gemini = s.provider == "gemini" && s.model == DEFAULT_GEMINI_MODEL;
  const bool openai = s.provider == "openai" && s.model == DEFAULT_OPENAI_MODEL;
  EXPECT_TRUE(gemini || openai) << "kill " << kill << ": " << s.provider << " " << s.model;
  if (flavor == SettingsFlavor::Daemon) {
    EXPECT_EQ(s.temperature, 0.5f) << "kill " << kill;
  }
}

// Temporary files a killed writer left beside the target: evidence the kills hit mid-write.
int leftover_temp_files(const std::string& dir) {
  int count = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (std::string(entry->d_name).rfind("settings.json.tmp-", 0) == 0) ++count;
    }
    ::closedir(d);
  }
  return count;
}

pid_t wait_killed(pid_t pid) {
  int status = 0;
  const pid_t got = ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return got;
}

// The app's own start-up load and provider switch, run by a forked copy of this test in a loop
// until it is killed: hundreds of kills in a few seconds, each landing anywhere in a save.
TEST(SettingsKill, AppSwitchPathKilledHundredsOfTimes) {
  TempDir app;
  const std::string path = app.file("settings.json");
  ASSERT_TRUE(save_settings(path, settings_with_both_keys(), SettingsFlavor::App));
  const long kills = env_number("ZANLI_PROOF_KILLS", 400);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 20000);

  for (int kill = 0; kill < kills; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppState state;
      state.settings_path = path;
      state.settings = load_settings(path);
      for (;;) switch_provider_and_save(state);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    wait_killed(child);
    expect_one_complete_record(path, SettingsFlavor::App, kill);
    if (::testing::Test::HasFailure()) return;
  }
  const int interrupted = leftover_temp_files(app.path());
  RecordProperty("interrupted_writes", interrupted);
  EXPECT_GT(interrupted, 0) << "no kill landed inside a save";
}

// The real app process: L1 presses stream in through the input device and every press saves
// the switched provider; the app is killed at a random moment, from start-up on.
TEST(SettingsKill, RealAppKilledWhileSwitchingProviders) {
  ::signal(SIGPIPE, SIG_IGN);
  SimulatedConsole console;
  ASSERT_TRUE(
      save_settings(console.settings_path(), settings_with_both_keys(), SettingsFlavor::App));
  const long kills = env_number("ZANLI_PROOF_APP_KILLS", 40);
  std::mt19937 random(6789);
  std::uniform_int_distribution<int> delay_ms(0, 120);
  const std::string press = key_press(KeyCodes::L1);
  int switched_runs = 0;

  for (int kill = 0; kill < kills; ++kill) {
    const std::string before = *read_file(console.settings_path());
    RunningProgram app(ZANLI_NATIVE_BIN, {}, console.env(), console.work.path());
    // Every other run is killed during start-up (the load writes the file back); the others
    // once the loop has saved at least one switch.
    if (kill % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random) * 5));
    } else {
      ASSERT_TRUE(app.wait_for_output("[Input] Opened input device", 60s)) << app.output();
      InputWriter input(console.input_device());
      ASSERT_TRUE(input.is_open());
      std::atomic<bool> stop{false};
      std::thread presser([&] {
        while (!stop) {
          if (!input.send(press)) std::this_thread::sleep_for(1ms);
        }
      });
      const bool saved = wait_until([&] { return read_file(console.settings_path()) != before; });
      if (saved) {
        ++switched_runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
      }
      app.signal(SIGKILL);
      stop = true;
      presser.join();
      ASSERT_TRUE(saved) << "the app never saved a switch\n" << app.output();
    }
    app.signal(SIGKILL);
    EXPECT_EQ(app.wait(30s), 128 + SIGKILL);
    expect_one_complete_record(console.settings_path(), SettingsFlavor::App, kill);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(switched_runs, kills / 2);
}

// The real daemon answering a stream of POST /api/settings (the phone pasting keys), killed at
// a random moment once the posts are reaching the file.
TEST(SettingsKill, RealDaemonKilledWhilePostingSettings) {
  TempDir root;
  AiSettings start = settings_with_both_keys();
  start.temperature = 0.5f;
  root.write("app/settings.json", format_settings(start, SettingsFlavor::Daemon));
  const std::string common = "\"gemini_key\":\"" + GEMINI_KEY + "\",\"openai_key\":\"" +
                             OPENAI_KEY + "\",\"theme\":\"light\",\"voice_output\":false," +
                             "\"temperature\":0.5,";
  const std::string posts[] = {
      "{" + common + "\"provider\":\"openai\",\"model\":\"gpt-4o-mini\"}",
      "{" + common + "\"provider\":\"gemini\",\"model\":\"gemini-3.8-flash\"}",
  };
  const long kills = env_number("ZANLI_PROOF_DAEMON_KILLS", 200);
  std::mt19937 random(2468);
  std::uniform_int_distribution<int> delay_us(0, 30000);

  for (int kill = 0; kill < kills; ++kill) {
    const std::string before = *read_file(root.file("app/settings.json"));
    ProofDaemon daemon(root);
    std::atomic<bool> stop{false};
    std::thread poster([&] {
      for (int n = 0; !stop; ++n) request(daemon.port(), "POST", "/api/settings", posts[n % 2]);
    });
    const bool saved = wait_until([&] { return read_file(daemon.settings_path()) != before; });
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    daemon.program().signal(SIGKILL);
    stop = true;
    poster.join();
    ASSERT_TRUE(saved) << "no post reached the file\n" << daemon.program().output();
    EXPECT_EQ(daemon.program().wait(30s), 128 + SIGKILL);
    expect_one_complete_record(root.file("app/settings.json"), SettingsFlavor::Daemon, kill);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace zanli::test
