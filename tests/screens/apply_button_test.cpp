/*
 * Drives apply_button through each screen of AppState and checks the screen, focus, scroll, saved
 * settings and job results it leaves behind. Each test builds a fresh Fixture whose clock, audio
 * and job callbacks are lambdas, so recordings, volume steps and chats are counted, and time moves
 * only when a test adds to `now`. Buttons are applied in order, so each press sees the state the
 * earlier ones left. Jobs report through the state's channels, which wait_for polls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "conversation/prompt_tables.h"
#include "files/files.h"
#include "screens/apply_button.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

using B = ButtonCode;
using namespace std::chrono_literals;

// A state with stand-in jobs and audio, a settings file of its own and a clock the test moves.
struct Fixture {
  test::TempDir dir;
  AppState state;
  // Starts one hour past a default Instant and is also stored as app_started_at, so the Menu guard
  // counts from here. MenuOnChatAfterTheGuardEnds shows Menu ignored at +2 s and honoured at +3 s.
  Instant now = Instant{} + std::chrono::hours(1);
  int recordings_started = 0;
  int recordings_stopped = 0;
  std::vector<int> volume_steps;
  // Held by shared_ptr because the chat job lambda copies the pointer rather than `this`, which
  // keeps the counter alive for as long as that lambda exists.
  std::shared_ptr<std::atomic<int>> chats = std::make_shared<std::atomic<int>>(0);

  Fixture() {
    // Captures `this`, so later changes to f.now are seen by later presses; a copied Fixture would
    // still read the original's clock.
    state.clock.now = [this] { return now; };
    state.app_started_at = now;
    state.settings = default_settings();
    state.settings.api_key = "AIzaSyTest";
    state.settings_path = dir.file("settings.json");
    state.voice_wav_path = dir.file("voice.wav");
    // Counts the call and returns a recorder on the requested path, started at the current time;
    // YWhileSpeakingStopsSpeechAndDictates checks that path against voice_wav_path.
    state.audio.start_recording = [this](const std::string& path) {
      ++recordings_started;
      return VoiceRecorder{path, now, std::nullopt};
    };
    state.audio.stop_recording = [this](VoiceRecorder&) { ++recordings_stopped; };
    // Steps are kept in call order: VolumeUp then VolumeDown yields {1, -1}.
    state.audio.change_volume = [this](int step) { volume_steps.push_back(step); };
    auto chats_seen = chats;
    state.jobs.chat = [chats_seen](const ChatJobInput&) {
      ++*chats_seen;
      return ChatResult::answer("ok");
    };
    // The transcription, update check and install jobs below succeed at once, so a wait on their
    // channels gets a value.
    state.jobs.transcribe = [](const AiSettings&, const std::string&) {
      return TranscriptionResult::recognised("hello");
    };
    state.jobs.check_for_update = [] { return UpdateCheckResult{UpdateUpToDate{}}; };
    state.jobs.install_update = [](const OtaManifest&) { return InstallResult::installed(); };
  }

  // Codes are applied one at a time, each on the state the previous one produced.
  void press(std::initializer_list<ButtonCode> codes) {
    for (const ButtonCode code : codes) apply_button(state, code);
  }
};

template <class T>
std::optional<T> wait_for(Channel<T>& channel) {
  // Up to 1000 polls 10 ms apart, about ten seconds in all; on timeout it returns nullopt, so
  // has_value fails rather than the test hanging.
  for (int i = 0; i < 1000; ++i) {
    if (auto value = channel.try_receive()) return value;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// A non-empty transcript: with it Up and Down scroll the chat, without it they move the starter
// focus.
const std::vector<ChatMessage> TWO = {{"user", "hi"}, {"assistant", "hello"}};

// ---- Chat ----

struct ChatCase {
  const char* name;
  // When true the case starts with TWO as its messages.
  bool transcript;
  // Starter focus 1 and 2 are cards and 3, 4, 5 the keyboard, microphone and QR docks; dock focus
  // 0, 1, 2 are the keyboard, microphone and QR buttons.
  unsigned starter_focus, dock_focus;
  // Each Up adds 60 and each Down subtracts 60, clamped to 0..4000: 3990 + 60 gives 4000, 30 - 60
  // gives 0.
  int scroll;
  std::vector<ButtonCode> buttons;
  Screen want_screen;
  unsigned want_starter, want_dock;
  int want_scroll;
};

// With a transcript, Left and Right clamp the dock focus at 0 and 2. Without one, Up from dock 4
// goes to card 2 and Down from card 2 back to 4; three Lefts from 4 stop at 3; Left then Right on
// card 1 ends back at 1.
TEST(ApplyButton, ChatNavigationTable) {
  const std::vector<ChatCase> cases = {
      {"scroll up", true, 4, 1, 0, {B::Up}, Screen::Chat, 4, 1, 60},
      {"scroll stops at 4000", true, 4, 1, 3990, {B::Up}, Screen::Chat, 4, 1, 4000},
      {"scroll down", true, 4, 1, 100, {B::Down}, Screen::Chat, 4, 1, 40},
      {"scroll stops at 0", true, 4, 1, 30, {B::Down}, Screen::Chat, 4, 1, 0},
      {"dock left", true, 4, 1, 0, {B::Left, B::Left}, Screen::Chat, 4, 0, 0},
      {"dock right", true, 4, 1, 0, {B::Right, B::Right}, Screen::Chat, 4, 2, 0},
      {"dock keyboard", true, 4, 0, 0, {B::A}, Screen::Keyboard, 4, 0, 0},
      {"dock QR", true, 4, 2, 0, {B::A}, Screen::QrLogin, 4, 2, 0},
      {"dock mic", true, 4, 1, 0, {B::A}, Screen::VoiceDictation, 4, 1, 0},
      {"starter up from dock", false, 4, 1, 0, {B::Up}, Screen::Chat, 2, 1, 0},
      {"starter down from card 2", false, 2, 1, 0, {B::Down}, Screen::Chat, 4, 1, 0},
      {"starter left/right on dock",
       false,
       4,
       1,
       0,
       {B::Left, B::Left, B::Left},
       Screen::Chat,
       3,
       1,
       0},
      {"starter left on a card", false, 1, 1, 0, {B::Left, B::Right}, Screen::Chat, 1, 1, 0},
      {"starter A on keyboard dock", false, 3, 1, 0, {B::A}, Screen::Keyboard, 3, 1, 0},
      {"starter A on QR dock", false, 5, 1, 0, {B::A}, Screen::QrLogin, 5, 1, 0},
      {"starter A on mic dock", false, 4, 1, 0, {B::A}, Screen::VoiceDictation, 4, 1, 0},
      {"X opens the keyboard", true, 4, 1, 0, {B::X}, Screen::Keyboard, 4, 1, 0},
      {"Y dictates", false, 4, 1, 0, {B::Y}, Screen::VoiceDictation, 4, 1, 0},
      {"L2 lists the saved chats", true, 4, 1, 0, {B::L2}, Screen::Chats, 4, 1, 0},
      {"Select pairs", true, 4, 1, 0, {B::Select}, Screen::QrLogin, 4, 1, 0},
      {"unlisted buttons", true, 4, 1, 0, {B::Backspace, B::Space}, Screen::Chat, 4, 1, 0},
      {"button after X goes to the keyboard",
       true,
       4,
       1,
       0,
       {B::X, B::Right},
       Screen::Keyboard,
       4,
       1,
       0},
      {"menu during the guard", true, 4, 1, 0, {B::Menu}, Screen::Chat, 4, 1, 0},
  };
  for (const ChatCase& c : cases) {
    // A fresh Fixture per case, so no case inherits another's focus, scroll or screen.
    Fixture f;
    if (c.transcript) f.state.messages = TWO;
    f.state.starter_focus = c.starter_focus;
    f.state.dock_focus = c.dock_focus;
    f.state.scroll_offset = c.scroll;
    for (const ButtonCode code : c.buttons) apply_button(f.state, code);
    EXPECT_EQ(f.state.screen, c.want_screen) << c.name;
    EXPECT_EQ(f.state.starter_focus, c.want_starter) << c.name;
    EXPECT_EQ(f.state.dock_focus, c.want_dock) << c.name;
    EXPECT_EQ(f.state.scroll_offset, c.want_scroll) << c.name;
    // Holds for every case, including Menu pressed while the start guard is in force.
    EXPECT_TRUE(f.state.running) << c.name;
  }
}

TEST(ApplyButton, StarterCardFillsTheKeyboard) {
  Fixture f;
  // Pre-filled text is replaced, not appended to, by the chosen card's prompt.
  f.state.keyboard.input_text = "old";
  f.state.starter_focus = 1;
  f.press({B::A});
  EXPECT_EQ(f.state.screen, Screen::Keyboard);
  EXPECT_EQ(f.state.keyboard.input_text, STARTER_CARDS[1].prompt);
  EXPECT_EQ(f.state.starter_focus, 1u);
}

// The first B only stops speech; the second clears messages, resets scroll to 0 and moves starter
// focus to 4 while leaving thinking set. On an empty transcript B still moves the focus to 4.
TEST(ApplyButton, BStopsSpeechFirstThenClears) {
  Fixture f;
  f.state.messages = TWO;
  f.state.scroll_offset = 120;
  f.state.starter_focus = 0;
  f.state.thinking = true;
  f.state.speech->speaking_flag = true;
  f.press({B::B});
  EXPECT_FALSE(f.state.speaking());
  EXPECT_EQ(f.state.messages.size(), 2u);
  f.press({B::B});
  EXPECT_TRUE(f.state.messages.empty());
  EXPECT_EQ(f.state.scroll_offset, 0);
  EXPECT_EQ(f.state.starter_focus, 4u);
  EXPECT_TRUE(f.state.thinking);  // clearing does not stop the job
  f.state.starter_focus = 1;
  f.press({B::B});  // empty transcript: only the focus moves to the microphone
  EXPECT_EQ(f.state.starter_focus, 4u);
}

TEST(ApplyButton, YWhileSpeakingStopsSpeechAndDictates) {
  Fixture f;
  f.state.speech->speaking_flag = true;
  f.press({B::Y});
  EXPECT_FALSE(f.state.speaking());
  EXPECT_EQ(f.state.screen, Screen::VoiceDictation);
  EXPECT_EQ(f.recordings_started, 1);
  ASSERT_TRUE(f.state.recording);
  EXPECT_EQ(f.state.recording->path, f.state.voice_wav_path);
}

// L1 moves from the default gemini to openai and writes it to settings_path; R1 moves back. The
// screen stays Chat.
TEST(ApplyButton, ShouldersSwitchProviderAndSave) {
  Fixture f;
  f.press({B::L1});
  EXPECT_EQ(f.state.settings.provider, "openai");
  EXPECT_EQ(f.state.screen, Screen::Chat);
  Result<AiSettings> saved = parse_settings(*read_file(f.state.settings_path), SettingsFlavor::App);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->provider, "openai");
  f.press({B::R1});
  EXPECT_EQ(f.state.settings.provider, "gemini");
}

// R2 flips voice_output, stops any speech and saves the new value, which the file read back shows.
TEST(ApplyButton, R2TogglesVoiceOutputStoppingSpeech) {
  Fixture f;
  f.state.speech->speaking_flag = true;
  f.press({B::R2});
  EXPECT_FALSE(f.state.settings.voice_output);
  EXPECT_FALSE(f.state.speaking());
  EXPECT_FALSE(
      parse_settings(*read_file(f.state.settings_path), SettingsFlavor::App)->voice_output);
  f.press({B::R2});
  EXPECT_TRUE(f.state.settings.voice_output);
}

TEST(ApplyButton, VolumeKeysOnEveryScreen) {
  // Chats is not among these screens; on each listed one the volume keys change the volume without
  // changing the screen.
  for (const Screen screen : {Screen::Chat, Screen::Keyboard, Screen::Presets, Screen::Settings,
                              Screen::QrLogin, Screen::VoiceDictation, Screen::Update}) {
    Fixture f;
    f.state.screen = screen;
    f.press({B::VolumeUp, B::VolumeDown});
    EXPECT_EQ(f.volume_steps, (std::vector<int>{1, -1}));
    EXPECT_EQ(f.state.screen, screen);
  }
}

TEST(ApplyButton, MenuOnChatAfterTheGuardEnds) {
  Fixture f;
  f.now += 2s;
  f.press({B::Menu});
  EXPECT_TRUE(f.state.running);
  f.now += 1s;
  // Stdout is captured only around the second press, the one past the guard, which prints the exit
  // line and clears running.
  testing::internal::CaptureStdout();
  f.press({B::Menu});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Native] MENU pressed. Exiting cleanly to MainUI.\n");
  EXPECT_FALSE(f.state.running);
}

// Start from a fresh state begins a check whose result arrives on update_check. An UpToDate state
// is kept as is; a pending manifest turns a failed state into available(m).
TEST(ApplyButton, StartOpensTheUpdateScreen) {
  Fixture f;
  f.press({B::Start});
  EXPECT_EQ(f.state.screen, Screen::Update);
  EXPECT_EQ(f.state.update_state.kind, UpdateState::Kind::Checking);
  EXPECT_TRUE(wait_for(f.state.channels.update_check).has_value());

  Fixture done;
  done.state.update_state = UpdateState::up_to_date("1.2.3");
  done.press({B::Start});
  EXPECT_EQ(done.state.screen, Screen::Update);
  EXPECT_EQ(done.state.update_state.kind, UpdateState::Kind::UpToDate);

  Fixture pending;
  OtaManifest m;
  m.version = "9.9.9";
  pending.state.pending_update = m;
  pending.state.update_state = UpdateState::failed("x");
  pending.press({B::Start});
  EXPECT_EQ(pending.state.update_state, UpdateState::available(m));
}

// ---- Keyboard ----

TEST(ApplyButton, KeyboardScreen) {
  // Right then Down puts the cursor at row 1, column 1; A types there, Space adds a space, and two
  // Backspaces erase both, leaving "". A at the same key types "w", the other buttons listed
  // change nothing, and Menu returns to Chat keeping the text.
  Fixture f;
  f.state.screen = Screen::Keyboard;
  f.press({B::Right, B::Down, B::A, B::Space, B::Backspace, B::Backspace});
  EXPECT_EQ(f.state.keyboard.key_row, 1u);
  EXPECT_EQ(f.state.keyboard.key_col, 1u);
  EXPECT_EQ(f.state.keyboard.input_text, "");
  f.press({B::A, B::Start, B::X, B::Y, B::L1, B::R1, B::L2, B::R2, B::Select});
  EXPECT_EQ(f.state.screen, Screen::Keyboard);
  EXPECT_EQ(f.state.keyboard.input_text, "w");
  EXPECT_EQ(f.state.settings.provider, "gemini");
  f.press({B::Menu});
  EXPECT_EQ(f.state.screen, Screen::Chat);  // at any time, guard or not
  EXPECT_EQ(f.state.keyboard.input_text, "w");
}

// Row 4, column 4 sends: "  hello  " is trimmed to "hello", input is cleared, thinking is set and
// the chat job answers. Row 4, column 1 opens dictation, keeping the draft and the speech. Sending
// the trigger text opens dictation without adding a message.
TEST(ApplyButton, KeyboardSendAndMic) {
  Fixture f;
  f.state.screen = Screen::Keyboard;
  f.state.keyboard = {4, 4, "  hello  "};
  f.press({B::A});
  EXPECT_EQ(f.state.screen, Screen::Chat);
  EXPECT_TRUE(f.state.thinking);
  EXPECT_EQ(f.state.keyboard.input_text, "");
  EXPECT_EQ(f.state.messages, (std::vector<ChatMessage>{{"user", "hello"}}));
  EXPECT_TRUE(wait_for(f.state.channels.chat).has_value());

  Fixture mic;
  mic.state.screen = Screen::Keyboard;
  mic.state.keyboard = {4, 1, "draft"};
  mic.state.speech->speaking_flag = true;
  mic.press({B::A});
  EXPECT_EQ(mic.state.screen, Screen::VoiceDictation);
  EXPECT_TRUE(mic.state.speaking());  // the MIC key leaves speech playing
  EXPECT_EQ(mic.state.keyboard.input_text, "draft");

  Fixture trigger;
  trigger.state.screen = Screen::Keyboard;
  trigger.state.keyboard = {4, 4, "__TRIGGER_VOICE__"};
  trigger.press({B::A});
  EXPECT_EQ(trigger.state.screen, Screen::VoiceDictation);
  EXPECT_TRUE(trigger.state.messages.empty());
}

// ---- Presets ----

TEST(ApplyButton, PresetsScreen) {
  // Up at index 0 stays at 0 and seven Downs stop at 5. After Up, A fills the keyboard with preset
  // 4; X, Select and Start are ignored, and B returns to Chat keeping index 4.
  Fixture f;
  f.state.screen = Screen::Presets;
  f.press({B::Up});
  EXPECT_EQ(f.state.preset_index, 0u);
  f.press({B::Down, B::Down, B::Down, B::Down, B::Down, B::Down, B::Down});
  EXPECT_EQ(f.state.preset_index, 5u);
  f.press({B::Up, B::A});
  EXPECT_EQ(f.state.screen, Screen::Keyboard);
  EXPECT_EQ(f.state.keyboard.input_text, QUICK_PRESETS[4].prompt);
  f.state.screen = Screen::Presets;
  f.press({B::X, B::Select, B::Start});
  EXPECT_EQ(f.state.screen, Screen::Presets);
  f.press({B::B});
  EXPECT_EQ(f.state.screen, Screen::Chat);
  EXPECT_EQ(f.state.preset_index, 4u);
}

// ---- Settings, QrLogin ----

TEST(ApplyButton, PairingAndSettingsReloadAndReturn) {
  // On both screens Select, Up and Start leave the screen unchanged, while A, B and Menu each
  // return to Chat and reload settings from the file written just before, so the stored key
  // replaces the fixture's.
  for (const Screen screen : {Screen::QrLogin, Screen::Settings}) {
    for (const ButtonCode code : {B::A, B::B, B::Menu}) {
      Fixture f;
      AiSettings stored = default_settings();
      stored.model = "gpt-4o-mini";
      stored.provider = "openai";
      stored.api_key = "sk-phone";
      ASSERT_TRUE(save_settings(f.state.settings_path, stored, SettingsFlavor::App));
      f.state.screen = screen;
      f.press({B::Select, B::Up, B::Start});
      EXPECT_EQ(f.state.screen, screen);
      f.press({code});
      EXPECT_EQ(f.state.screen, Screen::Chat);
      EXPECT_EQ(f.state.settings.api_key, "sk-phone");
    }
  }
}

// Entering pairing replaces local_ip with a freshly looked-up, non-empty value.
TEST(ApplyButton, EnteringPairingLooksTheAddressUpAgain) {
  Fixture f;
  f.state.messages = TWO;
  f.state.local_ip = "stale";
  f.press({B::Select});
  EXPECT_EQ(f.state.screen, Screen::QrLogin);
  EXPECT_NE(f.state.local_ip, "stale");
  EXPECT_FALSE(f.state.local_ip.empty());
}

// ---- VoiceDictation ----

TEST(ApplyButton, DictationConfirmOnceAndCancel) {
  // Y starts recording and A stops it and starts one transcription; A, L2 and Y pressed while
  // transcribing do nothing. Y then B stops the recording and returns to Chat without
  // transcribing.
  Fixture f;
  f.press({B::Y});
  f.press({B::A});
  EXPECT_TRUE(f.state.transcribing);
  EXPECT_EQ(f.recordings_stopped, 1);
  f.press({B::A, B::L2, B::Y});  // already transcribing: nothing
  EXPECT_EQ(f.recordings_stopped, 1);
  EXPECT_EQ(f.state.screen, Screen::VoiceDictation);
  EXPECT_TRUE(wait_for(f.state.channels.transcription).has_value());

  Fixture c;
  c.press({B::Y, B::B});
  EXPECT_EQ(c.state.screen, Screen::Chat);
  EXPECT_FALSE(c.state.recording);
  EXPECT_EQ(c.recordings_stopped, 1);
  EXPECT_FALSE(c.state.transcribing);
}

// ---- Update ----

TEST(ApplyButton, UpdateScreenLeavesWithBAndStartAndMenuHasTheGuard) {
  // B and Start leave the Update screen without touching the checking state. Menu keeps the start
  // guard here too, but once it is past, it exits without printing anything.
  for (const ButtonCode code : {B::B, B::Start}) {
    Fixture f;
    f.state.screen = Screen::Update;
    f.state.update_state = UpdateState::checking();
    f.press({code});
    EXPECT_EQ(f.state.screen, Screen::Chat);
    EXPECT_EQ(f.state.update_state.kind, UpdateState::Kind::Checking);
  }
  Fixture f;
  f.state.screen = Screen::Update;
  f.press({B::Menu});
  EXPECT_TRUE(f.state.running);
  f.now += 3s;
  testing::internal::CaptureStdout();
  f.press({B::Menu});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(f.state.running);
}

}  // namespace
}  // namespace zanli
