// Start-up decisions: options, settings path and the state the loop starts from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/app_options.h"
#include "app/startup.h"
#include "conversation/fixed_conversations.h"
#include "loop_fixture.h"

namespace zanli::test {
namespace {

TEST(AppOptions, ScreenOptionsHaveAnOrderOfPrecedence) {
  // Precedence shown by the cases: --prompts over --qr over --keyboard over the chat default,
  // while --demo sets only the flag. Other spellings, a value after "=", a missing dash or unknown
  // options are all ignored.
  const std::vector<std::pair<std::vector<std::string>, AppOptions>> cases{
      {{}, {false, Screen::Chat}},
      {{"--demo"}, {true, Screen::Chat}},
      {{"--keyboard"}, {false, Screen::Keyboard}},
      {{"--qr", "--keyboard"}, {false, Screen::QrLogin}},
      {{"--prompts", "--qr"}, {false, Screen::Presets}},
      {{"--keyboard", "--prompts", "--demo"}, {true, Screen::Presets}},
      {{"--QR", "-qr", "--qr=1", "demo", "--unknown"}, {false, Screen::Chat}},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(parse_app_options(args), expected) << ::testing::PrintToString(args);
  }
}

class StartupTest : public LoopTest {};

TEST_F(StartupTest, SettingsPathPrefersTheAppFolder) {
  env.app().write("settings.json", "{\"provider\": \"openai\", \"api_key\": \"sk-abc\"}");
  // The app folder's file is chosen when it exists, and its key becomes last seen at start-up.
  // That is why the frame that follows stays silent.
  prepare_app_state(state, {});
  EXPECT_EQ(state.settings_path, env.app().file("settings.json"));
  EXPECT_EQ(state.settings.provider, "openai");
  EXPECT_EQ(state.last_seen_api_key, "sk-abc");
  // What start-up loaded (and repaired) is the app's own: not announced as a new key.
  testing::internal::CaptureStdout();
  frame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(state.key_linked_at);
}

TEST_F(StartupTest, WithoutAppFolderFileTheWorkingFolderIsUsed) {
  TempDir work;
  const std::string previous = std::filesystem::current_path();
  // The working folder is changed only for this check and put back afterwards. The check uses
  // EXPECT rather than ASSERT, so the restore line still runs when the check fails.
  std::filesystem::current_path(work.path());
  EXPECT_EQ(choose_settings_path(), "settings.json");
  std::filesystem::current_path(previous);
}

TEST_F(StartupTest, StartStateFollowsTheOptionsAndTheDelayedCheckArrives) {
  int volume_calls = 0;
  state.audio.apply_speaker_volume = [&volume_calls] { ++volume_calls; };
  // Non-default focus values, so the expectations below show that start-up sets them itself.
  state.starter_focus = 0;
  state.dock_focus = 2;
  env.app().write("settings.json", "{}");
  prepare_app_state(state, {true, Screen::Presets});
  EXPECT_EQ(volume_calls, 1);
  EXPECT_EQ(state.screen, Screen::Presets);
  EXPECT_EQ(state.messages, demo_conversation());
  EXPECT_EQ(state.voice_wav_path, voice_wav_path());
  // The recording path lies under the fixture's temp folder with a fixed prefix.
  EXPECT_TRUE(state.voice_wav_path.starts_with(env.tmp().path() + "/zanli-voice-"));
  EXPECT_EQ(state.starter_focus, 4u);
  EXPECT_EQ(state.dock_focus, 1u);
  EXPECT_EQ(state.app_started_at, time.now);
  EXPECT_FALSE(state.local_ip.empty());
  EXPECT_EQ(state.update_state.kind, UpdateState::Kind::Idle);

  // The start-up check waits 1.5 s before it answers.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] {
    frame();
    return state.update_state.kind != UpdateState::Kind::Idle;
  }));
  // 1400 ms rather than 1500 ms leaves slack for measuring between the wait's own polls.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  EXPECT_EQ(state.update_state, UpdateState::up_to_date("1.2.3"));
}

}  // namespace
}  // namespace zanli::test
