// The settings file re-read every frame: another writer's change is adopted whatever member
// changed, the app's own saves are not, the linked-key confirmation and its return.
#include <gtest/gtest.h>

#include "loop_fixture.h"
#include "state/settings_hook.h"

namespace zanli::test {
namespace {

using namespace std::chrono_literals;

// The constructor saves the default settings with a known key and records that key as last seen.
// Without that, the first frame would treat the fixture's own key as one newly linked.
class SettingsHookTest : public LoopTest {
 protected:
  SettingsHookTest() {
    state.settings = default_settings();
    state.settings.api_key = "AIzaSyOLD";
    EXPECT_TRUE(save_app_settings(state));
    state.last_seen_api_key = state.settings.api_key;
  }

  // Another program (the phone companion) rewrites the file.
  void other_writer(const std::function<void(AiSettings&)>& change) {
    // Starts from what memory holds, so the file differs from memory only in what the change sets.
    // It writes with save_settings, not save_app_settings, so the hook sees it as another writer's
    // save.
    AiSettings written = state.settings;
    change(written);
    ASSERT_TRUE(save_settings(state.settings_path, written, SettingsFlavor::App));
  }

  std::string frame_output() {
    // Captures only what one frame prints, which is where a key announcement would appear.
    testing::internal::CaptureStdout();
    frame();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(SettingsHookTest, ChangeOfAnyMemberByAnotherWriterIsAdopted) {
  const std::vector<std::pair<const char*, std::function<void(AiSettings&)>>> changes{
      {"voice_lang", [](AiSettings& s) { s.voice_lang = "vi"; }},
      {"voice_output", [](AiSettings& s) { s.voice_output = false; }},
      {"system_prompt", [](AiSettings& s) { s.system_prompt = "Be brief."; }},
      {"gemini_key", [](AiSettings& s) { s.gemini_key = "AIzaSyOTHER"; }},
      {"theme", [](AiSettings& s) { s.theme = "light"; }},
      {"model", [](AiSettings& s) { s.model = "gemini-2.5-pro"; }},
  };
  // Changes pile up: each round's expected value starts from settings that already adopted the
  // earlier rounds, so only one member is new per frame.
  for (const auto& [member, change] : changes) {
    SCOPED_TRACE(member);
    AiSettings expected = state.settings;
    change(expected);
    other_writer(change);
    EXPECT_EQ(frame_output(), "");
    EXPECT_EQ(state.settings, expected);
    EXPECT_FALSE(state.key_linked_at);
  }
}

TEST_F(SettingsHookTest, AppsOwnSaveIsNotAdoptedAgain) {
  state.settings.voice_output = false;
  ASSERT_TRUE(save_app_settings(state));
  // Memory changes after the save (not yet saved) survive the next frames.
  state.settings.provider = "openai";
  frame();
  frame();
  EXPECT_EQ(state.settings.provider, "openai");
  EXPECT_FALSE(state.settings.voice_output);
}

TEST_F(SettingsHookTest, FileHoldingWhatMemoryHoldsAnnouncesNoKey) {
  // A provider switch in memory, written without save_app_settings.
  state.settings.provider = "openai";
  state.settings.api_key = "sk-switched";
  // The file now equals memory, key included. Even though the key differs from the last seen one,
  // nothing is announced, because nothing differs from memory.
  ASSERT_TRUE(save_settings(state.settings_path, state.settings, SettingsFlavor::App));
  EXPECT_EQ(frame_output(), "");
  EXPECT_FALSE(state.key_linked_at);
  EXPECT_EQ(state.settings.api_key, "sk-switched");
}

TEST_F(SettingsHookTest, NewKeyIsAnnouncedAndLeavesTheQrScreenJustAfter1800ms) {
  state.screen = Screen::QrLogin;
  other_writer([](AiSettings& s) {
    s.api_key = "sk-proj-SECRET";
    s.provider = "openai";
  });
  const Instant linked = time.now;
  const std::string printed = frame_output();
  // Only the provider is printed; the next line checks that no part of the key reaches the output.
  EXPECT_EQ(printed, "[Native] Detected new API Key from Phone Companion: openai\n");
  EXPECT_EQ(printed.find("SECRET"), std::string::npos);
  EXPECT_EQ(state.settings.api_key, "sk-proj-SECRET");
  EXPECT_EQ(state.last_seen_api_key, "sk-proj-SECRET");
  EXPECT_EQ(state.key_linked_at, linked);

  // At exactly 1800 ms the confirmation still holds; the return needs strictly more, shown one
  // millisecond later.
  time.now = linked + 1800ms;
  frame();
  EXPECT_EQ(state.screen, Screen::QrLogin);
  time.now = linked + 1801ms;
  frame();
  EXPECT_EQ(state.screen, Screen::Chat);
  EXPECT_FALSE(state.key_linked_at);
}

TEST_F(SettingsHookTest, LinkedReturnOnAnotherScreenOnlyEndsTheConfirmation) {
  other_writer([](AiSettings& s) { s.api_key = "AIzaSyNEW"; });
  frame_output();
  // Away from the QR screen, the expired confirmation only clears its timestamp and leaves the
  // screen as it is.
  state.screen = Screen::Keyboard;
  time.advance(2s);
  frame();
  EXPECT_EQ(state.screen, Screen::Keyboard);
  EXPECT_FALSE(state.key_linked_at);
}

TEST_F(SettingsHookTest, EmptyOrAlreadySeenKeyIsAdoptedSilently) {
  other_writer([](AiSettings& s) { s.api_key = ""; });
  EXPECT_EQ(frame_output(), "");
  EXPECT_EQ(state.settings.api_key, "");
  EXPECT_FALSE(state.key_linked_at);

  // Back to the key seen last: not new.
  other_writer([](AiSettings& s) { s.api_key = "AIzaSyOLD"; });
  EXPECT_EQ(frame_output(), "");
  EXPECT_EQ(state.settings.api_key, "AIzaSyOLD");
  EXPECT_FALSE(state.key_linked_at);
}

TEST_F(SettingsHookTest, InvalidOrMissingFileKeepsTheSettings) {
  const AiSettings before = state.settings;
  // Cases in order: unterminated JSON, an array instead of an object, a member of the wrong type,
  // and an empty file. None of them may replace the settings.
  for (const char* text : {"{\"provider\": \"openai\"", "[]", "{\"voice_output\": \"yes\"}", ""}) {
    SCOPED_TRACE(text);
    env.app().write("settings.json", text);
    frame();
    EXPECT_EQ(state.settings, before);
  }
  ASSERT_EQ(::unlink(state.settings_path.c_str()), 0);
  frame();
  EXPECT_EQ(state.settings, before);

  // Readable again: taken over.
  other_writer([](AiSettings& s) { s.theme = "light"; });
  frame();
  EXPECT_EQ(state.settings.theme, "light");
}

}  // namespace
}  // namespace zanli::test
